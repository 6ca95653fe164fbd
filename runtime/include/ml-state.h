// The ML state and the virtual processor: how all runtime code sees the
// running ML program.
//
// While ML code runs, the MLState fields from allocPtr to argReg live in
// machine registers and frame slots, and the record is stale.  While runtime
// code runs, the record is authoritative: the collector, the allocation
// functions and every ML-callable C function work on it.  The machine glue
// addresses the fields by the offsets of ml-state-offsets.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ml-base.h"
#include "ml-state-offsets.h"

struct HeapDesc;
struct HeapParams;
struct CPUTime;
struct VProcState;

struct MLState {
    HeapDesc* heap;
    VProcState* vproc;
    Word* allocPtr;         // next free word of the allocation space
    Word* limitPtr;         // AllocSlopSzB before its end after a collection; lower forces ML into the runtime
    MLValue storePtr;       // newest store-list cell; 1 when the list is empty
    MLValue exnPtr;         // current exception handler (a closure)
    MLValue varPtr;         // the special variable of ML code
    MLValue linkReg;        // code address of the function being entered
    MLValue closureReg;     // closure of the function being entered
    MLValue contReg;        // continuation the entered function returns to
    MLValue calleeSave[3];
    MLValue argReg;         // argument, result, argument and result of a C call
    MLValue pc;             // where the run loop re-enters ML code
    MLValue faultPC;        // address of the last arithmetic fault; never a root
};

constexpr int NumCalleeSaves = 3;

// ---- the registers that hold ML values ----
// The roots among the ML-state fields, in the order of the collector's
// root table: the value registers argReg, contReg, closureReg, exnPtr,
// varPtr and calleeSave[0..2], then the code registers linkReg and pc.
// allocPtr, limitPtr and storePtr point into the allocation space without
// being values, and faultPC is a bare code address: none is ever a root.
// The collector, the image reader and the blast collector walk the list
// through these two helpers; which code registers a collection takes is
// the caller's choice (see invoke-gc.cpp).
template <typename F>
inline void ForEachValueRegister(MLState* msp, F f)
{
    f(&msp->argReg);
    f(&msp->contReg);
    f(&msp->closureReg);
    f(&msp->exnPtr);
    f(&msp->varPtr);
    for (MLValue& r : msp->calleeSave) f(&r);
}
template <typename F>
inline void ForEachRootRegister(MLState* msp, F f)
{
    ForEachValueRegister(msp, f);
    f(&msp->linkReg);
    f(&msp->pc);
}

// Makes the closure the function that ML code enters next: its first word
// is its code, which both linkReg and pc receive.
inline void EnterClosure(MLState* msp, MLValue closure)
{
    msp->closureReg = closure;
    msp->linkReg = msp->pc = RecSel(closure, 0);
}
constexpr int NumSignalCodes = 33;  // signal numbers 0..31 and the GC pseudo-signal
constexpr int GCSignalCode = 32;

// A code is pending while its received count differs from its handled count.
// The counters only grow.
struct SigCounts {
    uint64_t nReceived;
    uint64_t nHandled;
};

struct VProcState {
    HeapDesc* heap;
    MLState* mlState;
    uint64_t inML;              // nonzero exactly while ML code runs
    uint64_t handlerPending;    // start the ML handler at the next collection request
    uint64_t inSigHandler;      // an ML signal handler is running
    uint64_t totalSigsReceived;
    uint64_t totalSigsHandled;
    SigCounts sigCounts[NumSignalCodes];
    int32_t sigCode;            // code chosen for the handler being started
    int32_t sigCount;           // occurrences of it delivered at once
    int32_t nextPendingSig;     // the search for a pending code starts after this one
    int32_t gcSigState;         // a SigState value (signals.h)
    int32_t gcSigThreshold;     // lowest collection level that counts a GC signal
    CPUTime* gcTime0;           // user time at the start of the current major collection
    CPUTime* gcTime;            // user time spent in major collections so far
};

extern VProcState* VProc;
extern int NumVProcs;

// The virtual processor, the ML state and the heap.  Dies with "unable to
// allocate ML state vector" when the records cannot be had.
MLState* AllocMLState(bool isBoot, HeapParams* params);
void FreeMLState(MLState* msp);
// Empties the store list; run before every call of ML code from C.
void InitMLState(MLState* msp);

// Parks the values of the runtime variables given (MLValue*, ending with
// nullptr) in an array-data object at the allocation pointer and makes it
// calleeSave[0]; contReg := return_c.  No limit test: the k + 1 words come out
// of the slack the allocation limit leaves.
void SaveCState(MLState* msp, ...);
// Stores the parked values back, after ML code returned: the same variables
// in the same order as given to SaveCState (no terminator is read).
void RestoreCState(MLState* msp, ...);

#define TALVO_CHECK_OFFSET(rec, field, off) \
    static_assert(offsetof(rec, field) == (off), #rec "." #field " moved")
static_assert(sizeof(MLState) == MLSTATE_SIZE);
TALVO_CHECK_OFFSET(MLState, heap, MLSTATE_HEAP);
TALVO_CHECK_OFFSET(MLState, vproc, MLSTATE_VPROC);
TALVO_CHECK_OFFSET(MLState, allocPtr, MLSTATE_ALLOCPTR);
TALVO_CHECK_OFFSET(MLState, limitPtr, MLSTATE_LIMITPTR);
TALVO_CHECK_OFFSET(MLState, storePtr, MLSTATE_STOREPTR);
TALVO_CHECK_OFFSET(MLState, exnPtr, MLSTATE_EXNPTR);
TALVO_CHECK_OFFSET(MLState, varPtr, MLSTATE_VARPTR);
TALVO_CHECK_OFFSET(MLState, linkReg, MLSTATE_LINKREG);
TALVO_CHECK_OFFSET(MLState, closureReg, MLSTATE_CLOSUREREG);
TALVO_CHECK_OFFSET(MLState, contReg, MLSTATE_CONTREG);
TALVO_CHECK_OFFSET(MLState, calleeSave[0], MLSTATE_CALLEESAVE0);
TALVO_CHECK_OFFSET(MLState, calleeSave[1], MLSTATE_CALLEESAVE1);
TALVO_CHECK_OFFSET(MLState, calleeSave[2], MLSTATE_CALLEESAVE2);
TALVO_CHECK_OFFSET(MLState, argReg, MLSTATE_ARGREG);
TALVO_CHECK_OFFSET(MLState, pc, MLSTATE_PC);
TALVO_CHECK_OFFSET(MLState, faultPC, MLSTATE_FAULTPC);
TALVO_CHECK_OFFSET(VProcState, heap, VPROC_HEAP);
TALVO_CHECK_OFFSET(VProcState, mlState, VPROC_MLSTATE);
TALVO_CHECK_OFFSET(VProcState, inML, VPROC_INML);
TALVO_CHECK_OFFSET(VProcState, handlerPending, VPROC_HANDLERPENDING);
TALVO_CHECK_OFFSET(VProcState, inSigHandler, VPROC_INSIGHANDLER);
TALVO_CHECK_OFFSET(VProcState, totalSigsReceived, VPROC_TOTALSIGSRECEIVED);
TALVO_CHECK_OFFSET(VProcState, totalSigsHandled, VPROC_TOTALSIGSHANDLED);
#undef TALVO_CHECK_OFFSET
