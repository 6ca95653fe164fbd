// getQuantum: the profiling quantum in microseconds.
#include "talvo-prof.h"

MLValue _ml_Prof_getpquantum(MLState*, MLValue) { return INT_CtoML(ProfQuantumUSec); }
