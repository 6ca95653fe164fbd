// The run loop: enter ML code, serve the request that brings it back, and
// enter again.
//
// Between entries the ML state is authoritative and holds every ML value
// that ML code had in registers; only it, CRoots and explicit collector
// roots survive a collection.  While the runtime runs, _ProfCurrent is 0 so
// that profiling ticks count as runtime time; ML code's own index is kept
// in a local across the request.
#include "run-ml.h"

#include "asm-entries.h"
#include "c-library.h"
#include "gc.h"
#include "heap.h"
#include "messages.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "request-codes.h"
#include "run-ml-internal.h"
#include "signals.h"

namespace {

MLValue CodeAddr(void (*entry)()) { return reinterpret_cast<MLValue>(entry); }

// Codes 4 and 6 to 10 hand their result to the continuation.
void ContinueWith(MLState* msp, MLValue result)
{
    msp->argReg = result;
    msp->closureReg = MLUnit;
    msp->pc = msp->contReg;
}

// The counts of the allocation requests are tagged integers; the glue
// passes on whatever is not small, so a negative count arrives here.
size_t RequestCount(MLValue tagged, int code)
{
    int64_t n = INT_MLtoC(tagged);
    if (n < 0)
        Die("negative size %ld in allocation request %d", long(n), code);
    return size_t(n);
}

// A pending signal, found by restoreregs or by an operating-system handler,
// forced ML code into the collector entry: start the ML handler, with the
// room that the handler's argument needs.  False when there is no handler
// call to make: no handler closure (there is no code to jump to) or nothing
// left to deliver; the signal is marked handled all the same.
bool StartSignalHandler(MLState* msp)
{
    VProcState* vsp = msp->vproc;
    ChooseSignal(vsp);
    vsp->handlerPending = 0;
    if (!IsBoxed(_MLSignalHandler.word) || vsp->sigCount == 0)
        return false;
    if (NeedGC(msp, CCallRoomSzB))
        InvokeGC(msp, 0);
    msp->argReg = MakeHandlerArg(msp, CodeAddr(sigh_resume));
    msp->contReg = sigh_return_c;
    msp->exnPtr = StaticValue(handle_v);
    EnterClosure(msp, _MLSignalHandler.word);
    vsp->inSigHandler = 1;
    return true;
}

// Without a handler call, ML code goes on after its call of the collector
// entry and is owed the collection it asked for.
void ServeGC(MLState* msp)
{
    if (msp->vproc->handlerPending != 0 && StartSignalHandler(msp))
        return;
    InvokeGC(msp, 0);
}

// The handler returned the resume continuation k; entering it gives
// ReqSignalResume.
void ServeSignalReturn(MLState* msp)
{
    EnterClosure(msp, msp->argReg);
    msp->contReg = MLUnit;
    msp->exnPtr = MLUnit;
    msp->argReg = MLUnit;
    msp->vproc->inSigHandler = 0;
}

void ServeBind(MLState* msp)
{
    MLValue names = msp->argReg;
    ContinueWith(msp, BindCFun(StringChars(RecSel(names, 0)), StringChars(RecSel(names, 1))));
}

// The C function finds at least CCallRoomSzB bytes at the allocation
// pointer.  Its result is the packet when it raised, and then RaiseSysError
// has already pointed pc at the handler.
void ServeCallC(MLState* msp)
{
    msp->closureReg = MLUnit;
    msp->pc = msp->contReg;
    if (NeedGC(msp, CCallRoomSzB))
        InvokeGC(msp, 0);
    MLValue call = msp->argReg;
    const CFunction* entry = PtrOf<const CFunction>(RecSel(call, 0));
    msp->argReg = entry->fn(msp, RecSel(call, 1));
}

void ServeAlloc(MLState* msp, int code)
{
    MLValue arg = msp->argReg;
    MLValue result;
    switch (code) {
    case ReqAllocString: result = ML_AllocString(msp, RequestCount(arg, code)); break;
    case ReqAllocByteArray: result = ML_AllocBytearray(msp, RequestCount(arg, code)); break;
    case ReqAllocRealArray: result = ML_AllocRealdarray(msp, RequestCount(arg, code)); break;
    case ReqAllocArray:
        result = ML_AllocArray(msp, RequestCount(RecSel(arg, 0), code), RecSel(arg, 1));
        break;
    default:
        result = ML_AllocVector(msp, RequestCount(RecSel(arg, 0), code), RecSel(arg, 1));
        break;
    }
    ContinueWith(msp, result);
}

// Serves one request; false when ML code has returned.
bool Serve(MLState* msp, int code)
{
    switch (code) {
    case ReqGarbageCollect: ServeGC(msp); return true;
    case ReqReturn: InvokeGC(msp, 0); return false;
    case ReqUncaughtException: UncaughtException(msp->argReg);
    case ReqFault: RaiseOverflowAt(msp, msp->faultPC); return true;
    case ReqBindCFunction: ServeBind(msp); return true;
    case ReqCallC: ServeCallC(msp); return true;
    case ReqAllocString:
    case ReqAllocByteArray:
    case ReqAllocRealArray:
    case ReqAllocArray:
    case ReqAllocVector: ServeAlloc(msp, code); return true;
    case ReqSignalReturn: ServeSignalReturn(msp); return true;
    case ReqSignalResume: LoadResumeState(msp); return true;
    case ReqRaiseOverflow:
        SayDebug("RunML: raise Overflow request: pc = %p\n", PtrOf<void>(msp->pc));
        RaiseOverflowAt(msp, msp->pc);
        return true;
    case ReqBuildLiterals: Die("BUILD_LITERALS request");
    default: Die("unknown request code = %d", code);
    }
}

}  // namespace

void RunML(MLState* msp)
{
    MLValue profIndex = INT_CtoML(ProfFirstML);
    for (;;) {
        _ProfCurrent.word = profIndex;
        int code = restoreregs(msp);
        profIndex = _ProfCurrent.word;
        SetProfIndex(ProfRuntime);
        if (!Serve(msp, code))
            return;
    }
}
