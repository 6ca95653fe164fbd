// restoreregs arms a signal that was counted while the runtime ran, so that
// the first limit test of the ML code it enters fails.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

struct LimitSeen {
    uint64_t limit;
    bool glueTestFails;         // allocPtr >= limitPtr
    bool generatedTestFails;    // allocPtr > limitPtr
};

LimitSeen EnterAndLook(MLState* msp)
{
    std::vector<MLValue> f = GetFields(ApplyCode(msp, ml_limit_probe, MLUnit));
    return {Raw(f[0]), f[1] == MLTrue, f[2] == MLTrue};
}

void CountSignal(VProcState* vsp, int code)
{
    vsp->sigCounts[code].nReceived++;
    vsp->totalSigsReceived++;
}

TEST(SignalArming, PendingSignalFailsTheFirstLimitTest)
{
    TestHeap h;
    MLState* msp = h.msp;
    CountSignal(msp->vproc, SIGINT);
    LimitSeen s = EnterAndLook(msp);
    EXPECT_EQ(s.limit, 0u);
    EXPECT_TRUE(s.glueTestFails);
    EXPECT_TRUE(s.generatedTestFails) << "also for code that allocated nothing";
    EXPECT_EQ(msp->vproc->handlerPending, 1u);
}

TEST(SignalArming, NothingPendingLeavesTheLimit)
{
    TestHeap h;
    MLState* msp = h.msp;
    Word* limit = msp->limitPtr;
    LimitSeen s = EnterAndLook(msp);
    EXPECT_EQ(s.limit, PtrToML(limit));
    EXPECT_FALSE(s.glueTestFails);
    EXPECT_FALSE(s.generatedTestFails);
    EXPECT_EQ(msp->vproc->handlerPending, 0u);
}

// While an ML handler runs, signals are only counted.
TEST(SignalArming, NotArmedInsideAHandler)
{
    TestHeap h;
    MLState* msp = h.msp;
    Word* limit = msp->limitPtr;
    CountSignal(msp->vproc, SIGINT);
    msp->vproc->inSigHandler = 1;
    LimitSeen s = EnterAndLook(msp);
    EXPECT_EQ(s.limit, PtrToML(limit));
    EXPECT_EQ(msp->vproc->handlerPending, 0u);
}

TEST(SignalArming, HandledSignalsAreNotPending)
{
    TestHeap h;
    MLState* msp = h.msp;
    CountSignal(msp->vproc, SIGINT);
    msp->vproc->sigCounts[SIGINT].nHandled++;
    msp->vproc->totalSigsHandled++;
    EXPECT_FALSE(EnterAndLook(msp).glueTestFails);
}

}  // namespace
