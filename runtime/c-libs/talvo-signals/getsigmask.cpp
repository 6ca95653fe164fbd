// getSigMask: the blocked signals of SigTbl; NONE when none is blocked,
// SOME [] when all 17 are.
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_getsigmask(MLState* msp, MLValue) { return GetSignalMask(msp); }
