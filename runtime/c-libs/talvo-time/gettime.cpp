// gettime: the user, system and major-collection CPU times, none of which
// ever runs backwards.
#include "ml-state.h"
#include "talvo-time.h"
#include "timers.h"

namespace {

MLValue AllocCPUTime(MLState* msp, const CPUTime& t)
{
    return AllocNanoseconds(msp, Nanoseconds(t.seconds, t.uSeconds));
}

}  // namespace

MLValue _ml_Time_gettime(MLState* msp, MLValue)
{
    CPUTime user, sys;
    GetCPUTime(&user, &sys);
    MLValue u = AllocCPUTime(msp, user);
    MLValue s = AllocCPUTime(msp, sys);
    MLValue gc = AllocCPUTime(msp, *msp->vproc->gcTime);
    Word* t = AllocSmall(msp, MakeDesc(3, TagRecord), 3);
    t[0] = u;
    t[1] = s;
    t[2] = gc;
    return PtrToML(t);
}
