// The functions of the profiling library "TALVO-Prof", in the order of its
// function table.  The library owns the profiling timer (the virtual
// interval timer, which counts the process's user time) and, with the
// profiling tick of the kernel, ProfCntArray.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_Prof_setptimer(MLState* msp, MLValue arg);    // bool -> unit
MLValue _ml_Prof_getpquantum(MLState* msp, MLValue arg);  // unit -> int
MLValue _ml_Prof_setpref(MLState* msp, MLValue arg);      // int array option -> unit

// The profiling quantum in microseconds: the first expiry and the interval
// of the armed timer, and what ML code reads.
constexpr int ProfQuantumUSec = 10000;

// Arms the virtual interval timer with the quantum, or disarms it; the
// result of setitimer.
int SetProfTimer(bool on);
