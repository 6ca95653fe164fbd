// itick: the interval tick in nanoseconds.
#include "heap-alloc.h"
#include "talvo-runt.h"

namespace {

constexpr uint64_t IntervalTickNs = 10000000;

}  // namespace

MLValue _ml_RunT_itick(MLState* msp, MLValue arg)
{
    Word* w = AllocSmall(msp, DescBoxedWord, 1);
    w[0] = IntervalTickNs;
    return PtrToML(w);
}
