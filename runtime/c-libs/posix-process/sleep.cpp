// sleep: sleeps for a time in nanoseconds; 0 when the whole time passed,
// else (interrupted by a signal, or failed) the time that was left.  Never
// raises.
#include <ctime>

#include "cfun-values.h"
#include "posix-process.h"

MLValue _ml_P_Process_sleep(MLState* msp, MLValue arg)
{
    constexpr uint64_t NsPerSec = 1000000000;
    uint64_t ns = WORD_MLtoC(arg);
    struct timespec req = {time_t(ns / NsPerSec), long(ns % NsPerSec)};
    struct timespec rem = {0, 0};
    uint64_t left = 0;
    if (nanosleep(&req, &rem) != 0)
        left = uint64_t(rem.tv_sec) * NsPerSec + uint64_t(rem.tv_nsec);
    return WORD_CtoML(msp, left);
}
