// CPU time of the process and of major collections.  lastU and lastS are
// the values last returned; each clock never goes below them, so the
// collector and ML code, which share the user clock, see it grow.
#include <sys/resource.h>

#include "ml-state.h"
#include "timers.h"

static CPUTime lastU = {0, 0};
static CPUTime lastS = {0, 0};

void InitTimers()
{
    lastU = {0, 0};
    lastS = {0, 0};
}

static CPUTime Monotone(const timeval& tv, CPUTime* last)
{
    CPUTime t = {int32_t(tv.tv_sec), int32_t(tv.tv_usec)};
    if (t.seconds < last->seconds) t.seconds = last->seconds;
    if (t.seconds == last->seconds && t.uSeconds < last->uSeconds) t.uSeconds = last->uSeconds;
    *last = t;
    return t;
}

void GetCPUTime(CPUTime* user, CPUTime* sys)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    if (user != nullptr) *user = Monotone(ru.ru_utime, &lastU);
    if (sys != nullptr) *sys = Monotone(ru.ru_stime, &lastS);
}

void ResetTimers(VProcState* vsp) { *vsp->gcTime = {0, 0}; }

void StartGCTimer(VProcState* vsp) { GetCPUTime(vsp->gcTime0, nullptr); }

// Borrows or carries one second; a field of exactly 1000000 stays.
static void Normalise(CPUTime* t)
{
    if (t->uSeconds < 0) {
        t->seconds--;
        t->uSeconds += 1000000;
    } else if (t->uSeconds > 1000000) {
        t->seconds++;
        t->uSeconds -= 1000000;
    }
}

void StopGCTimer(VProcState* vsp, int64_t* msOut)
{
    CPUTime now;
    GetCPUTime(&now, nullptr);
    CPUTime d = {now.seconds - vsp->gcTime0->seconds, now.uSeconds - vsp->gcTime0->uSeconds};
    if (msOut != nullptr) {
        CPUTime n = d;
        Normalise(&n);
        *msOut = int32_t(n.seconds * 1000 + n.uSeconds / 1000);
    }
    vsp->gcTime->seconds += d.seconds;
    vsp->gcTime->uSeconds += d.uSeconds;
    Normalise(vsp->gcTime);
}
