// Creation and release of the virtual processor, the ML state and the heap.
#include "ml-state.h"

#include <cstdlib>

#include "heap.h"
#include "messages.h"
#include "signals.h"
#include "timers.h"

VProcState* VProc = nullptr;
int NumVProcs = 0;

namespace {

void InitVProc(VProcState* vsp, MLState* msp)
{
    vsp->heap = msp->heap;
    vsp->mlState = msp;
    vsp->inML = 0;
    vsp->handlerPending = 0;
    vsp->inSigHandler = 0;
    vsp->totalSigsReceived = 0;
    vsp->totalSigsHandled = 0;
    for (SigCounts& c : vsp->sigCounts)
        c = {0, 0};
    vsp->sigCode = 0;
    vsp->sigCount = 0;
    vsp->nextPendingSig = 1;
    vsp->gcSigState = SigStateIgnore;
    vsp->gcSigThreshold = 1;
    vsp->gcTime0 = static_cast<CPUTime*>(calloc(1, sizeof(CPUTime)));
    vsp->gcTime = static_cast<CPUTime*>(calloc(1, sizeof(CPUTime)));
    if (vsp->gcTime0 == nullptr || vsp->gcTime == nullptr)
        Die("unable to allocate ML state vector");
}

// Every register the collector treats as a root starts as unit.
void InitRegisters(MLState* msp)
{
    msp->storePtr = MLUnit;
    ForEachRootRegister(msp, [](MLValue* r) { *r = MLUnit; });
}

}  // namespace

MLState* AllocMLState(bool isBoot, HeapParams* params)
{
    VProc = static_cast<VProcState*>(calloc(1, sizeof(VProcState)));
    MLState* msp = static_cast<MLState*>(calloc(1, sizeof(MLState)));
    if (VProc == nullptr || msp == nullptr)
        Die("unable to allocate ML state vector");
    VProc->mlState = msp;
    InitHeap(msp, isBoot, params);
    msp->vproc = VProc;
    InitVProc(VProc, msp);
    InitRegisters(msp);
    NumVProcs = 1;
    ResetTimers(VProc);
    return msp;
}

void FreeMLState(MLState* msp)
{
    VProcState* vsp = msp->vproc;
    // Signal handlers reach the virtual processor through VProc: unhook it
    // before anything it points to is freed.
    if (VProc == vsp)
        VProc = nullptr;
    FreeHeap(msp->heap);
    free(vsp->gcTime0);
    free(vsp->gcTime);
    free(vsp);
    free(msp);
}

void InitMLState(MLState* msp)
{
    msp->storePtr = MLUnit;
}
