// exp64: e to the power of a real, by the C library.
#include <cmath>

#include "talvo-math.h"

MLValue _ml_Math_exp64(MLState* msp, MLValue arg) { return AllocReal(msp, std::exp(RealOf(arg))); }
