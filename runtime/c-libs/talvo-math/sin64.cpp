// sin64: the sine of a real, by the C library.
#include <cmath>

#include "talvo-math.h"

MLValue _ml_Math_sin64(MLState* msp, MLValue arg) { return AllocReal(msp, std::sin(RealOf(arg))); }
