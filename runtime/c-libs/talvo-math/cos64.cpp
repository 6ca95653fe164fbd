// cos64: the cosine of a real, by the C library.
#include <cmath>

#include "talvo-math.h"

MLValue _ml_Math_cos64(MLState* msp, MLValue arg) { return AllocReal(msp, std::cos(RealOf(arg))); }
