// The functions of the math library "TALVO-Math", in the order of its
// function table.  Reals cross as BoxedReals; the elementary functions never
// fail, and domain errors give what the C library gives (NaN, infinities).
#pragma once

#include <bit>

#include "heap-alloc.h"
#include "ml-base.h"

struct MLState;

MLValue _ml_Math_ctlrndmode(MLState* msp, MLValue arg);  // int option -> int
MLValue _ml_Math_cos64(MLState* msp, MLValue arg);       // real -> real
MLValue _ml_Math_sin64(MLState* msp, MLValue arg);
MLValue _ml_Math_exp64(MLState* msp, MLValue arg);
MLValue _ml_Math_log64(MLState* msp, MLValue arg);
MLValue _ml_Math_sqrt64(MLState* msp, MLValue arg);
MLValue _ml_Math_atan64(MLState* msp, MLValue arg);

inline double RealOf(MLValue r) { return std::bit_cast<double>(PtrOf(r)[0]); }

// A new BoxedReal at the allocation pointer.
inline MLValue AllocReal(MLState* msp, double d)
{
    Word* w = AllocSmall(msp, DescBoxedReal, 1);
    w[0] = std::bit_cast<Word>(d);
    return PtrToML(w);
}
