// The functions of the operating-system library "POSIX-OS", in the order of
// its function table.
#pragma once

#include "ml-base.h"

struct MLState;

// ((int descriptor * int flags) list * (int seconds * int microseconds) option)
//   -> (int descriptor * int flags) list
MLValue _ml_OS_poll(MLState* msp, MLValue arg);
MLValue _ml_OS_tmpname(MLState* msp, MLValue arg);  // unit -> string
