// blastIn: the value of a blast held in a byte vector.  BlastIn keeps the
// vector's data as a root, so it may move while room is made.
#include "blast.h"
#include "ml-exceptions.h"
#include "talvo-runt.h"

MLValue _ml_RunT_blast_in(MLState* msp, MLValue arg)
{
    int error = 0;
    MLValue v = BlastIn(msp, PtrOf<uint8_t>(SeqData(arg)), uint64_t(SeqLen(arg)), &error);
    if (error) return RaiseSysError(msp, "blast_in", "<blast-in>");
    return v;
}
