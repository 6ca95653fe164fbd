// atan64: the arc tangent of a real, by the C library.
#include <cmath>

#include "talvo-math.h"

MLValue _ml_Math_atan64(MLState* msp, MLValue arg) { return AllocReal(msp, std::atan(RealOf(arg))); }
