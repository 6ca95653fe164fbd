/*
 * Both functions hand sigaction a zeroed struct with a full mask, and differ in the handler member
 * and the flags they set.
 */
#include "signal-install.h"

void InstallSigHandler(int sig, SigInfoHandler handler)
{
    struct sigaction sa = {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void InstallSigAction(int sig, void (*action)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = action;
    sa.sa_flags = 0;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}
