// timeofday: the wall-clock time since the epoch in nanoseconds, at the
// microsecond resolution of gettimeofday; all 64 bits of the seconds are
// kept, so it holds past 2038.
#include <sys/time.h>

#include "talvo-time.h"

MLValue _ml_Time_timeofday(MLState* msp, MLValue)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return AllocNanoseconds(msp, Nanoseconds(tv.tv_sec, tv.tv_usec));
}
