// The handler of every signal that ML code has enabled: it only counts.
// When it interrupts ML code with no ML handler pending or running, it also
// zeroes the interrupted limit register, so that ML code enters the runtime
// at its next limit test and the run loop starts the ML handler.  Otherwise
// the count waits: restoreregs arms it at the next entry into ML code.
#include "ml-state.h"
#include "signal-context.h"
#include "signals.h"

void CSigHandler(int sig, siginfo_t*, void* context)
{
    VProcState* vsp = VProc;
    if (vsp == nullptr || sig <= 0 || sig >= NumSignalCodes) return;
    // Indivisible, as the main thread updates the totals too.
    __atomic_fetch_add(&vsp->sigCounts[sig].nReceived, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&vsp->totalSigsReceived, 1, __ATOMIC_RELAXED);
    if (vsp->inML && !vsp->handlerPending && !vsp->inSigHandler) {
        vsp->handlerPending = 1;
        ZeroSigContextLimitPtr(context);
    }
}
