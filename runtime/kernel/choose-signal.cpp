// The choice of the signal to deliver.  Codes are served in cyclic order
// after the last one chosen, so that a frequent signal cannot starve the
// others, and all pending occurrences of a code are delivered at once.
#include "ml-state.h"
#include "signals.h"

void ChooseSignal(VProcState* vsp)
{
    int last = vsp->nextPendingSig;
    for (int i = 0; i < GCSignalCode; i++) {
        int code = (last + i) % GCSignalCode + 1;  // after last, 32 wraps to 1
        SigCounts* c = &vsp->sigCounts[code];
        // A handler may count more while we look; what it adds now is
        // delivered next time.
        uint64_t received = __atomic_load_n(&c->nReceived, __ATOMIC_RELAXED);
        if (received == c->nHandled) continue;
        uint64_t n = received - c->nHandled;
        vsp->nextPendingSig = code;
        vsp->sigCode = code;
        vsp->sigCount = int32_t(n);
        c->nHandled += n;
        vsp->totalSigsHandled += n;
        return;
    }
    vsp->sigCode = 0;
    vsp->sigCount = 0;
}
