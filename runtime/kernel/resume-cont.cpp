// The ML handler's argument and the continuation that resumes the code a
// signal interrupted.  The continuation keeps the registers that are live
// across a call of the collector entry; the allocation registers and varPtr
// are not kept, as they are the runtime's at the time of resumption.
#include "gc.h"
#include "heap.h"
#include "heap-alloc.h"
#include "ml-state.h"
#include "signals.h"

namespace {

// Fields of a resume continuation, after its code.
enum ResumeField { ResArg = 1, ResCont, ResClosure, ResLink, ResPC, ResExn, ResCalleeSave };
constexpr size_t ResumeContWords = ResCalleeSave + NumCalleeSaves;  // 10

}  // namespace

// No room check: the run loop leaves room for 15 words before it starts a
// handler.
MLValue MakeResumeCont(MLState* msp, MLValue resumeCode)
{
    Word* k = AllocSmall(msp, MakeDesc(ResumeContWords, TagRecord), ResumeContWords);
    k[0] = resumeCode;
    k[ResArg] = msp->argReg;
    k[ResCont] = msp->contReg;
    k[ResClosure] = msp->closureReg;
    k[ResLink] = msp->linkReg;
    k[ResPC] = msp->pc;
    k[ResExn] = msp->exnPtr;
    for (int i = 0; i < NumCalleeSaves; i++) k[ResCalleeSave + i] = msp->calleeSave[i];
    return PtrToML(k);
}

MLValue MakeHandlerArg(MLState* msp, MLValue resumeCode)
{
    MLValue k = MakeResumeCont(msp, resumeCode);
    VProcState* vsp = msp->vproc;
    Word* arg = AllocSmall(msp, MakeDesc(3, TagRecord), 3);
    arg[0] = INT_CtoML(vsp->sigCode);
    arg[1] = INT_CtoML(vsp->sigCount);
    arg[2] = k;
    return PtrToML(arg);
}

// The interrupted code continues after its call of the collector entry,
// which promises the room of a fresh allocation space; the ML handler may
// have used it up since, so it is made again.
void LoadResumeState(MLState* msp)
{
    const Word* k = PtrOf(msp->closureReg);
    msp->argReg = k[ResArg];
    msp->contReg = k[ResCont];
    msp->closureReg = k[ResClosure];
    msp->linkReg = k[ResLink];
    msp->pc = k[ResPC];
    msp->exnPtr = k[ResExn];
    for (int i = 0; i < NumCalleeSaves; i++) msp->calleeSave[i] = k[ResCalleeSave + i];
    if (msp->allocPtr != msp->heap->allocBase) InvokeGC(msp, 0);
}
