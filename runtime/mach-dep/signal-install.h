// Installing the actions of signals: always with every signal blocked
// while a handler runs, so that the runtime's handlers never interleave.
#pragma once

#include <csignal>

using SigInfoHandler = void (*)(int, siginfo_t*, void*);

// A handler that receives the machine context (SA_SIGINFO).  A failure,
// for a signal that cannot be caught, leaves the old action.
void InstallSigHandler(int sig, SigInfoHandler handler);
// SIG_DFL or SIG_IGN, without flags.
void InstallSigAction(int sig, void (*action)(int));
