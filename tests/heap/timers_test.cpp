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

TEST(Timers, StartStopAccumulatesAndResetClears)
{
    TestHeap t;
    VProcState* vsp = t.msp->vproc;
    for (int i = 0; i < 3; i++) {
        StartGCTimer(vsp);
        StopGCTimer(vsp, nullptr);
    }
    EXPECT_GE(vsp->gcTime->seconds, 0);
    EXPECT_GE(vsp->gcTime->uSeconds, 0);
    EXPECT_LE(vsp->gcTime->uSeconds, 1000000);
    ResetTimers(vsp);
    EXPECT_EQ(vsp->gcTime->seconds, 0);
    EXPECT_EQ(vsp->gcTime->uSeconds, 0);
}

}  // namespace
