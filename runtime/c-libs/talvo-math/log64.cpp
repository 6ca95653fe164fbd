// log64: the natural logarithm of a real, by the C library.
#include <cmath>

#include "talvo-math.h"

MLValue _ml_Math_log64(MLState* msp, MLValue arg) { return AllocReal(msp, std::log(RealOf(arg))); }
