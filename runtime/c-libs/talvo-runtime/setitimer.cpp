// setIntTimer: arms the real-time interval timer with a period in
// nanoseconds (first expiry and interval alike), or disarms it.  Expiries
// arrive as SIGALRM through the runtime's signal handling.
#include <sys/time.h>

#include "ml-exceptions.h"
#include "talvo-runt.h"

MLValue _ml_RunT_setitimer(MLState* msp, MLValue arg)
{
    struct itimerval it = {};
    if (arg != MLNone) {
        uint64_t ns = PtrOf(RecSel(arg, 0))[0];
        it.it_value.tv_sec = time_t(ns / 1000000000);
        it.it_value.tv_usec = suseconds_t((ns / 1000) % 1000000);
        it.it_interval = it.it_value;
    }
    if (setitimer(ITIMER_REAL, &it, nullptr) < 0)
        return RaiseSysError(msp, nullptr, "<setitimer>");
    return MLUnit;
}
