// sqrt64: the square root of a real by the processor's instruction, which
// rounds in the current mode, gives -0.0 for -0.0 and NaN below it, and,
// unlike the library's sqrt, never touches errno.
#include <immintrin.h>

#include "talvo-math.h"

MLValue _ml_Math_sqrt64(MLState* msp, MLValue arg)
{
    __m128d x = _mm_set_sd(RealOf(arg));
    return AllocReal(msp, _mm_cvtsd_f64(_mm_sqrt_sd(x, x)));
}
