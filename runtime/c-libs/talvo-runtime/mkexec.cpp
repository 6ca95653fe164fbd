// mkExec: a closure whose code starts offset bytes into a byte vector (of
// a code object, from mkCodeObj).
#include "heap-alloc.h"
#include "talvo-runt.h"

MLValue _ml_RunT_mkexec(MLState* msp, MLValue arg)
{
    MLValue code = RecSel(arg, 0);
    int32_t offset = int32_t(INT_MLtoC(RecSel(arg, 1)));
    Word* closure = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
    closure[0] = SeqData(code) + int64_t(offset);
    return PtrToML(closure);
}
