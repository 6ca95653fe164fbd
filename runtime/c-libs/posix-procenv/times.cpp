// times: (elapsed, user, system, children's user, children's system) in
// clock ticks.  The counts are carried in full: the elapsed ticks pass
// 2^31 after some months of uptime.
#include <sys/times.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_times(MLState* msp, MLValue arg)
{
    struct tms t;
    clock_t elapsed = times(&t);
    if (elapsed == clock_t(-1))
        return RaiseSysError(msp, nullptr, "<times>");
    return MakeTuple(msp, {INT_CtoML(int64_t(elapsed)), INT_CtoML(int64_t(t.tms_utime)),
                            INT_CtoML(int64_t(t.tms_stime)), INT_CtoML(int64_t(t.tms_cutime)),
                            INT_CtoML(int64_t(t.tms_cstime))});
}
