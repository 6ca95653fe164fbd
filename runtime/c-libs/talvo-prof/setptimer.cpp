// setTimer: true arms the profiling timer, false disarms it.  Each expiry
// is a SIGVTALRM, which only the profiling tick may receive, so arming
// needs a count array (and with it the tick's handler) in place.
#include <sys/time.h>

#include "ml-exceptions.h"
#include "signals.h"
#include "talvo-prof.h"

int SetProfTimer(bool on)
{
    struct itimerval it = {};
    if (on) {
        it.it_value.tv_usec = ProfQuantumUSec;
        it.it_interval = it.it_value;
    }
    return setitimer(ITIMER_VIRTUAL, &it, nullptr);
}

MLValue _ml_Prof_setptimer(MLState* msp, MLValue arg)
{
    bool on = arg != MLFalse;
    if (on && ProfCntArray == MLUnit)
        return RaiseSysError(msp, "no count array set", "<setptimer>");
    if (SetProfTimer(on) < 0)
        return RaiseSysError(msp, nullptr, "<setptimer>");
    return MLUnit;
}
