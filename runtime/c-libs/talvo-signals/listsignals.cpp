// listSignals: every (code, name) pair of SigTbl, in table order.
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_listsigs(MLState* msp, MLValue) { return ListSignals(msp); }
