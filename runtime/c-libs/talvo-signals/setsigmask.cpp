// setSigMask: replaces the blocked-signal set; NONE blocks none, SOME []
// the 17 signals of SigTbl, SOME list exactly those listed.
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_setsigmask(MLState*, MLValue arg)
{
    SetSignalMask(arg);
    return MLUnit;
}
