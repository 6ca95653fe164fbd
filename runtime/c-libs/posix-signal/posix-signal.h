// The function of the POSIX signal library "POSIX-Signal".
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_P_Signal_osval(MLState* msp, MLValue arg);  // string -> int
