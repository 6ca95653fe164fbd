// ctlRoundingMode: reads (NONE) or sets (SOME m) the rounding mode of the
// x87 and SSE units.  ML code numbers the modes 0 to nearest, 1 toward zero,
// 2 upward, 3 downward; the platform's constants are whatever they are.
#include <cerrno>
#include <cfenv>

#include "ml-exceptions.h"
#include "talvo-math.h"

namespace {

const int ModeMap[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

constexpr int64_t NumModes = sizeof ModeMap / sizeof ModeMap[0];

// A mode read, or the status of a set, as ML code numbers modes; a set that
// succeeded answers 0.
int64_t MLModeOf(int r)
{
    if (r == FE_TONEAREST) return 0;
    if (r == FE_TOWARDZERO) return 1;
    if (r == FE_UPWARD) return 2;
    return 3;
}

}  // namespace

MLValue _ml_Math_ctlrndmode(MLState* msp, MLValue arg)
{
    if (arg == MLNone)
        return INT_CtoML(MLModeOf(fegetround()));
    int64_t m = INT_MLtoC(RecSel(arg, 0));
    if (m < 0 || m >= NumModes) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<ctlrndmode>");
    }
    return INT_CtoML(MLModeOf(fesetround(ModeMap[m])));
}
