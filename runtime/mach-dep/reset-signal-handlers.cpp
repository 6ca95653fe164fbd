// Once the virtual processor is gone no handler may run into it: every
// signal that one of the runtime's handlers holds goes back to its default.
#include "signal-install.h"
#include "signals.h"

static bool IsRuntimeHandler(const struct sigaction& sa)
{
    if (!(sa.sa_flags & SA_SIGINFO)) return false;
    return sa.sa_sigaction == FaultHandler || sa.sa_sigaction == CSigHandler || sa.sa_sigaction == ProfSigHandler;
}

void ResetSignalHandlers()
{
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction sa;
        if (sigaction(sig, nullptr, &sa) == 0 && IsRuntimeHandler(sa)) InstallSigAction(sig, SIG_DFL);
    }
}
