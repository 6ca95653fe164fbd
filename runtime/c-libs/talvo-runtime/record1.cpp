// record1: the one-field record holding the argument.
#include "heap-alloc.h"
#include "talvo-runt.h"

MLValue _ml_RunT_record1(MLState* msp, MLValue arg)
{
    Word* r = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
    r[0] = arg;
    return PtrToML(r);
}
