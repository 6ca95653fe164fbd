// The blocked-signal mask as ML code sees it: an option of a list of
// (code, name) pairs, where NONE blocks none of the 17 operating-system
// signals of SigTbl and SOME of the empty list blocks all 17.  Setting it
// replaces the process's whole mask.
#include "ml-alloc.h"
#include "ml-state.h"
#include "signals.h"

namespace {

// SOME v: a one-field record.
MLValue MkSome(MLState* msp, MLValue v)
{
    Word* p = msp->allocPtr;
    p[0] = MakeDesc(1, TagRecord);
    p[1] = v;
    msp->allocPtr = p + 2;
    return PtrToML(p + 1);
}

MLValue Cons(MLState* msp, MLValue head, MLValue tail)
{
    Word* p = msp->allocPtr;
    p[0] = DescPair;
    p[1] = head;
    p[2] = tail;
    msp->allocPtr = p + 3;
    return PtrToML(p + 1);
}

bool IsMaskable(int64_t code)
{
    int row = SigTblIndex(code);
    return row >= 0 && row < NumSysSigs;
}

}  // namespace

void SetSignalMask(MLValue sigList)
{
    sigset_t set;
    sigemptyset(&set);
    if (sigList != MLNone) {
        MLValue l = RecSel(sigList, 0);
        if (l == MLNil) {
            for (int i = 0; i < NumSysSigs; i++) sigaddset(&set, SigTbl.consts[i].id);
        }
        // Masks deal with the 17 signals alone: the GC pseudo-signal is no
        // operating-system signal, and blocking a fault signal such as
        // SIGFPE would turn a fault in ML code into the end of the process.
        for (; l != MLNil; l = RecSel(l, 1)) {
            int64_t code = INT_MLtoC(RecSel(RecSel(l, 0), 0));
            if (IsMaskable(code)) sigaddset(&set, int(code));
        }
    }
    sigprocmask(SIG_SETMASK, &set, nullptr);
}

// The list is built in table order, so it holds the blocked signals in
// reverse table order.  No room check: 17 pairs fit in a C call's room.
MLValue GetSignalMask(MLState* msp)
{
    sigset_t set;
    sigprocmask(SIG_BLOCK, nullptr, &set);
    MLValue blocked = MLNil;
    int n = 0;
    for (int i = 0; i < NumSysSigs; i++) {
        if (!sigismember(&set, SigTbl.consts[i].id)) continue;
        blocked = Cons(msp, ML_SysConst(msp, &SigTbl, SigTbl.consts[i].id), blocked);
        n++;
    }
    if (n == 0) return MLNone;
    return MkSome(msp, n == NumSysSigs ? MLNil : blocked);
}
