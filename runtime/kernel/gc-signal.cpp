/*
 * Turns a collection into a pending occurrence by raising nReceived, which ChooseSignal compares
 * with nHandled, and sets handlerPending only while ML code runs outside a handler.
 */
#include "gc-signal.h"

#include "ml-state.h"
#include "signals.h"

void GCSignal(VProcState* vsp, int level)
{
    if (vsp->gcSigState != SigStateEnabled || level < vsp->gcSigThreshold) return;
    if (vsp->inSigHandler && vsp->sigCode == GCSignalCode) return;
    vsp->sigCounts[GCSignalCode].nReceived++;
    vsp->totalSigsReceived++;
    if (vsp->inML && !vsp->handlerPending && !vsp->inSigHandler) vsp->handlerPending = 1;
}
