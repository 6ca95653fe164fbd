// Messages of the runtime and its two ways of ending the process.
//
// Every message of the runtime goes through these functions.  Error reports
// and returns: its caller decides whether to go on with less or to stop.  Die
// is the one fatal path: message, then status 1.
#pragma once

#include <cstdio>

// The stream of SayDebug: standard error unless the option "debug" named a file.
extern FILE* DebugF;

// printf onto standard output, then flush it.
void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// printf onto DebugF, then flush it.  It always writes; callers that trace
// only on request test their own flag first.
void SayDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "<cmd>: Error -- " and the message on standard error.  No newline is added.
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "<cmd>: Fatal error -- ", the message and a newline on standard error, then
// Exit(1).
[[noreturn]] void Die(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends the process through exit(), so buffered streams are flushed.
[[noreturn]] void Exit(int status);

// The bytes of s, up to its zero byte, as a message prints bytes that come
// from outside input: every byte outside printable ASCII, a backslash and a
// double quote escaped (\n, \t, \r, \\, \", \xNN), so that the message
// stays one line and its quotes are its own.  Text past what the n bytes
// of buf hold (n at least 4) is cut, and "..." ends what is kept.  Returns
// buf.
const char* EscapeBytes(const char* s, char* buf, size_t n);
