// Waiting for a signal.  The signals are blocked while the counts are
// looked at, and sigsuspend unblocks them and waits in one step, so a
// signal that arrives just before the wait is not missed: it is either
// counted already, and then there is nothing to wait for, or it ends the
// wait.
#include "ml-state.h"
#include "signals.h"

int PauseUntilSignal(VProcState* vsp)
{
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int result = 0;
    if (__atomic_load_n(&vsp->totalSigsReceived, __ATOMIC_RELAXED) == vsp->totalSigsHandled)
        result = sigsuspend(&old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}
