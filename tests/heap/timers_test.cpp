#include <gtest/gtest.h>

#include "ml-state.h"
#include "test-heap.h"
#include "timers.h"

namespace {

bool NotBefore(CPUTime a, CPUTime b)
{
    return a.seconds > b.seconds || (a.seconds == b.seconds && a.uSeconds >= b.uSeconds);
}

TEST(Timers, UserAndSystemClocksNeverRunBackwards)
{
    CPUTime u0, s0;
    GetCPUTime(&u0, &s0);
    for (int i = 0; i < 2000; i++) {
        CPUTime u, s;
        GetCPUTime(&u, i % 2 ? &s : nullptr);
        EXPECT_TRUE(NotBefore(u, u0));
        u0 = u;
        if (i % 2) {
            EXPECT_TRUE(NotBefore(s, s0));
            s0 = s;
        }
    }
}

// gcTime0 is set 2 s - 800000 us before now: the difference {2, -800000}
// normalises to {1, 200000}, 1200 ms (plus what the clock moves between).
TEST(Timers, StopGCTimerNormalisesTheDifference)
{
    TestHeap t;
    VProcState* vsp = t.msp->vproc;
    CPUTime now;
    GetCPUTime(&now, nullptr);
    *vsp->gcTime0 = {now.seconds - 2, now.uSeconds + 800000};
    *vsp->gcTime = {0, 0};
    int64_t ms = -1;
    StopGCTimer(vsp, &ms);
    EXPECT_GE(ms, 1200);
    EXPECT_LT(ms, 1300);
    EXPECT_EQ(vsp->gcTime->seconds, 1);
    EXPECT_GE(vsp->gcTime->uSeconds, 200000);
    EXPECT_LT(vsp->gcTime->uSeconds, 300000);
}

int64_t Microseconds(CPUTime t) { return int64_t(t.seconds) * 1000000 + t.uSeconds; }

// Work until the user clock has moved on from t: it shows user time, not
// only the system time of asking; how long that takes does not matter.
CPUTime WorkPast(CPUTime t)
{
    volatile uint64_t sink = 0;
    CPUTime now;
    do {
        for (int i = 0; i < 100000; i++) sink = sink + uint64_t(i);
        GetCPUTime(&now, nullptr);
    } while (Microseconds(now) <= Microseconds(t));
    return now;
}

// Each start takes the time at which it starts, and each start-stop adds
// at least the user time that passed between them, which work makes more
// than nothing.
TEST(Timers, StartStopAccumulatesAndResetClears)
{
    TestHeap t;
    VProcState* vsp = t.msp->vproc;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        int64_t before = Microseconds(*vsp->gcTime);
        CPUTime earlier;
        GetCPUTime(&earlier, nullptr);
        StartGCTimer(vsp);
        EXPECT_GE(Microseconds(*vsp->gcTime0), Microseconds(earlier));
        int64_t passed = Microseconds(WorkPast(*vsp->gcTime0)) - Microseconds(*vsp->gcTime0);
        StopGCTimer(vsp, nullptr);
        EXPECT_GE(Microseconds(*vsp->gcTime) - before, passed);
    }
    EXPECT_GE(vsp->gcTime->seconds, 0);
    EXPECT_GE(vsp->gcTime->uSeconds, 0);
    EXPECT_LE(vsp->gcTime->uSeconds, 1000000);
    ResetTimers(vsp);
    EXPECT_EQ(vsp->gcTime->seconds, 0);
    EXPECT_EQ(vsp->gcTime->uSeconds, 0);
}

}  // namespace
