// The functions of the system-database library "POSIX-SysDB", in the order
// of its function table, and the entries they build.  Ids are BoxedWords
// (the low 32 bits are read).
#pragma once

#include "ml-base.h"

struct MLState;
struct group;
struct passwd;

MLValue _ml_P_SysDB_getgrgid(MLState* msp, MLValue arg);  // word -> group entry
MLValue _ml_P_SysDB_getgrnam(MLState* msp, MLValue arg);  // string -> group entry
MLValue _ml_P_SysDB_getpwuid(MLState* msp, MLValue arg);  // word -> password entry
MLValue _ml_P_SysDB_getpwnam(MLState* msp, MLValue arg);  // string -> password entry

// What a look-up gives ML code: a copy of the entry that it found (which
// may lie in the platform library's static storage), or for null SysErr
// with errno's text when the look-up set errno, else "no such group" or
// "no such user" with NONE.  The caller clears errno before the look-up:
// one that finds nothing need not set it.  May collect.
//   group entry: (name, gid, member names)
//   password entry: (name, uid, gid, home directory, shell)
MLValue GroupEntry(MLState* msp, const struct group* g, const char* location);
MLValue PasswdEntry(MLState* msp, const struct passwd* pw, const char* location);
