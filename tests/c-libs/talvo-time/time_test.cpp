// "TALVO-Time": the CPU clocks, the collector's clock and the wall clock,
// in nanoseconds.
#include <gtest/gtest.h>

#include <time.h>

#include <array>
#include <cstdint>

#include "c-libraries.h"
#include "cfun-test.h"
#include "gc.h"
#include "ml-alloc.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "talvo-time/talvo-time.h"
#include "timers.h"

namespace {

constexpr const char* Lib = "TALVO-Time";

// user, system, collection
using Times = std::array<int64_t, 3>;

void BurnUserTime(int64_t ns)
{
    timespec start, now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    volatile uint64_t sink = 0;
    do {
        for (int i = 0; i < 100000; i++) sink = sink + i;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * NsPerSecond + (now.tv_nsec - start.tv_nsec) < ns);
}

class TimeFromML : public CFunTest {
protected:
    const CFunction& Row(const char* name) { return *PtrOf<const CFunction>(BindCFun(Lib, name)); }
    Times GetTime()
    {
        std::vector<MLValue> f = GetFields(CallFromML(msp_, ml_tail_call, Row("gettime"), MLUnit));
        return {int64_t(GetWord(f.at(0))), int64_t(GetWord(f.at(1))), int64_t(GetWord(f.at(2)))};
    }
};

TEST_F(TimeFromML, EveryRowBindsByNameInTableOrder)
{
    EXPECT_TRUE(TableHolds(TALVO_Time_Library, {
        {"gettime", _ml_Time_gettime},
        {"timeofday", _ml_Time_timeofday},
    }));
}

int64_t MonotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * NsPerSecond + t.tv_nsec;
}

// No clock runs backwards; user time grows with busy work, collection time
// with major collections of a heap that takes them a while.
TEST_F(TimeFromML, CPUClocksGrow)
{
    const int64_t wall0 = MonotonicNs();
    Times first = GetTime();
    for (int64_t t : first) EXPECT_GE(t, 0);
    // The kernel splits a process's time between user and system by
    // sampling, so busy work shows in the user clock only after a while,
    // the longer the busier the machine: work until it does, or a minute.
    Times second;
    int64_t burnt = 0;
    do {
        BurnUserTime(10 * 1000000);
        burnt += 10 * 1000000;
        second = GetTime();
    } while (second[0] == first[0] && burnt < 60 * NsPerSecond);
    const int64_t wall = MonotonicNs() - wall0;
    for (int i = 0; i < 3; i++) EXPECT_GE(second[i], first[i]) << i;
    EXPECT_GT(second[0], first[0]) << burnt / 1000000 << " ms of busy work";
    // Together the two clocks count all the process's CPU time, however it
    // is split: at least half of the busy work's, and no more than the wall
    // time that passed (this process runs one thread) and a little for the
    // clocks' steps.  A clock read in another unit is a thousand times off.
    const int64_t grew = second[0] + second[1] - first[0] - first[1];
    EXPECT_GE(grew, burnt / 2) << burnt / 1000000 << " ms of busy work";
    EXPECT_LE(grew, wall + 20 * 1000000) << wall / 1000000 << " ms passed";

    // No ML code runs while `live` is held, so the collections given it as
    // a root are the only ones.
    MLValue live = ML_AllocArray(msp_, 1 << 20, MkInt(0));
    const CPUTime gc0 = *msp_->vproc->gcTime;
    auto gcGrew = [&] {
        const CPUTime& gc = *msp_->vproc->gcTime;
        return gc.seconds != gc0.seconds || gc.uSeconds != gc0.uSeconds;
    };
    for (int i = 0; i < 200 && !gcGrew(); i++) InvokeGCWithRoots(msp_, msp_->heap->numGens, &live, nullptr);
    Times third = GetTime();
    for (int i = 0; i < 3; i++) EXPECT_GE(third[i], second[i]) << i;
    EXPECT_GT(third[2], second[2]);
}

TEST_F(TimeFromML, TimeOfDayIsTheRealTimeClock)
{
    timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    MLValue t = CallFromML(msp_, ml_tail_call, Row("timeofday"), MLUnit);
    clock_gettime(CLOCK_REALTIME, &after);
    constexpr int64_t slack = 5 * 1000000;
    int64_t ns = int64_t(GetWord(t));
    EXPECT_GE(ns, before.tv_sec * NsPerSecond + before.tv_nsec - slack);
    EXPECT_LE(ns, after.tv_sec * NsPerSecond + after.tv_nsec + slack);
}

// Seconds past 2^31 (19 January 2038) keep all their bits.
TEST(TimeNanoseconds, KeepsSecondsPast2038)
{
    EXPECT_EQ(Nanoseconds(int64_t(1) << 31, 5), int64_t(2147483648000005000));
    EXPECT_EQ(Nanoseconds(int64_t(1) << 33, 0), int64_t(8589934592) * NsPerSecond);
}

}  // namespace
