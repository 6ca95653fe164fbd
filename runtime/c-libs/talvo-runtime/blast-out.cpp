// blastOut: a value and everything it reaches as a byte vector.
#include "blast.h"
#include "ml-exceptions.h"
#include "talvo-runt.h"

MLValue _ml_RunT_blast_out(MLState* msp, MLValue arg)
{
    MLValue blast = BlastOut(msp, arg);
    if (blast == MLUnit) return RaiseSysError(msp, "attempt to blast object failed", "<blast-out>");
    return blast;
}
