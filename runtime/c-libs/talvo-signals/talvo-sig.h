// The functions of the signal library "TALVO-Signals", in the order of its
// function table.  A signal crosses as its (code, name) pair of SigTbl, of
// which only the code is read; a state is 0 ignore, 1 default, 2 enabled.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_Sig_listsigs(MLState* msp, MLValue arg);     // unit -> (int * string) list
MLValue _ml_Sig_getsigstate(MLState* msp, MLValue arg);  // signal -> int
MLValue _ml_Sig_setsigstate(MLState* msp, MLValue arg);  // (signal * int) -> unit
MLValue _ml_Sig_getsigmask(MLState* msp, MLValue arg);   // unit -> signal list option
MLValue _ml_Sig_setsigmask(MLState* msp, MLValue arg);   // signal list option -> unit
MLValue _ml_Sig_pause(MLState* msp, MLValue arg);        // unit -> unit

// The code of a signal pair.
inline int64_t SignalCode(MLValue sig) { return INT_MLtoC(RecSel(sig, 0)); }
