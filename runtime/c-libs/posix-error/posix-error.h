// The functions of the POSIX error library "POSIX-Error", in the order of
// its function table, and the error names that they hand to ML code.
#pragma once

#include "ml-base.h"
#include "sys-const.h"

struct MLState;

// The 43 error numbers that ML code knows by name ("acces" to "xdev").
extern const SysConstTable _ErrorNo;

MLValue _ml_P_Error_errmsg(MLState* msp, MLValue arg);      // int -> string
MLValue _ml_P_Error_geterror(MLState* msp, MLValue arg);    // int -> (int * string)
MLValue _ml_P_Error_listerrors(MLState* msp, MLValue arg);  // unit -> (int * string) list
