// The states of the signals as ML code sets them: the GC pseudo-signal's is
// a flag of the virtual processor, every other one is the installed action.
// Only the signals of SigTbl can be set, so the fault handler of SIGFPE and
// the actions of signals ML code does not know stay the runtime's.
#include "messages.h"
#include "ml-state.h"
#include "signal-install.h"
#include "signals.h"

void SetSignalState(VProcState* vsp, int code, int state)
{
    if (SigTblIndex(code) < 0) Die("SetSignalState: unknown signal %d\n", code);
    if (state < SigStateIgnore || state > SigStateEnabled)
        Die("bogus signal state: sig = %d, state = %d\n", code, state);
    if (code == GCSignalCode) {
        vsp->gcSigState = state;
    } else if (state == SigStateEnabled) {
        InstallSigHandler(code, CSigHandler);
    } else {
        InstallSigAction(code, state == SigStateDefault ? SIG_DFL : SIG_IGN);
    }
}

// A code that the operating system does not know reports the default.
int GetSignalState(VProcState* vsp, int code)
{
    if (code < 0 || code > GCSignalCode) Die("GetSignalState: unknown signal %d\n", code);
    if (code == GCSignalCode) return vsp->gcSigState;
    struct sigaction sa;
    if (sigaction(code, nullptr, &sa) != 0) return SigStateDefault;
    if (sa.sa_flags & SA_SIGINFO) return SigStateEnabled;
    if (sa.sa_handler == SIG_IGN) return SigStateIgnore;
    if (sa.sa_handler == SIG_DFL) return SigStateDefault;
    return SigStateEnabled;
}
