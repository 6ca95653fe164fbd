// alarm: schedules SIGALRM after the whole seconds of a time in
// nanoseconds (0 cancels); the previous alarm's remaining seconds come back
// in nanoseconds.  Never raises.
#include <unistd.h>

#include <climits>

#include "cfun-values.h"
#include "posix-process.h"

// alarm counts seconds in an unsigned int: a longer time (2^32 seconds is
// some 136 years) is cut to the longest alarm rather than wrapped, so that
// a long alarm never becomes a short one, nor at 2^32 seconds exactly a
// cancelled one.
MLValue _ml_P_Process_alarm(MLState* msp, MLValue arg)
{
    uint64_t seconds = WORD_MLtoC(arg) / 1000000000;
    unsigned remaining = alarm(seconds > UINT_MAX ? UINT_MAX : unsigned(seconds));
    return WORD_CtoML(msp, uint64_t(remaining) * 1000000000);
}
