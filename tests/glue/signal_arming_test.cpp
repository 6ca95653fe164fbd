// restoreregs arms a signal that was counted while the runtime ran, so that
// the first limit test of the ML code it enters fails.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "heap.h"
#include "ml-globals.h"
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

// ---- delivery --------------------------------------------------------------
// The road of a signal counted while the runtime ran: armed on entry, the
// limit test fails, the run loop starts the ML handler, which returns the
// resume continuation, and the interrupted code goes on after its call.

namespace {

struct Delivery {
    MLValue handlerArg;     // what the handler received, unit when none ran
    int64_t argReg;         // of the interrupted code after resumption
    int64_t calleeSave0;
};

Delivery RunUntilDelivered(MLState* msp)
{
    msp->calleeSave[0] = MkInt(5);
    std::vector<MLValue> f = GetFields(ApplyCode(msp, ml_wait_signal, MkInt(77)));
    return {f[0], GetInt(f[1]), GetInt(f[2])};
}

class SignalDelivery : public ::testing::Test {
protected:
    TestHeap h;
    MLState* msp = h.msp;
    void SetUp() override { _MLSignalHandler.word = MkClosure(msp, ml_sig_handler); }
    void TearDown() override { _MLSignalHandler.word = MLUnit; }
};

TEST_F(SignalDelivery, HandlerRunsAndInterruptedCodeResumes)
{
    CountSignal(msp->vproc, SIGINT);
    CountSignal(msp->vproc, SIGINT);
    CountSignal(msp->vproc, SIGUSR1);
    Delivery d = RunUntilDelivered(msp);
    std::vector<MLValue> arg = GetFields(d.handlerArg);
    ASSERT_EQ(arg.size(), 3u);
    EXPECT_EQ(GetInt(arg[0]), SIGINT);
    EXPECT_EQ(GetInt(arg[1]), 2) << "both occurrences at once";
    EXPECT_EQ(RecordLength(arg[2]), 10u) << "the resume continuation";
    EXPECT_EQ(d.argReg, 77);
    EXPECT_EQ(d.calleeSave0, 5);
    EXPECT_EQ(msp->vproc->inSigHandler, 0u);

    // SIGUSR1 is still pending and is armed at the next entry.
    d = RunUntilDelivered(msp);
    arg = GetFields(d.handlerArg);
    ASSERT_EQ(arg.size(), 3u);
    EXPECT_EQ(GetInt(arg[0]), SIGUSR1);
    EXPECT_EQ(GetInt(arg[1]), 1);
    EXPECT_EQ(msp->vproc->totalSigsHandled, msp->vproc->totalSigsReceived);
}

// Without a handler closure the signal is marked handled and ML code goes
// on where it was.
TEST_F(SignalDelivery, NoHandlerClosureOnlyMarksTheSignalHandled)
{
    _MLSignalHandler.word = MLUnit;
    CountSignal(msp->vproc, SIGINT);
    Delivery d = RunUntilDelivered(msp);
    EXPECT_EQ(d.handlerArg, MLUnit);
    EXPECT_EQ(d.argReg, 77);
    EXPECT_EQ(msp->vproc->sigCounts[SIGINT].nHandled, 1u);
    EXPECT_EQ(msp->vproc->handlerPending, 0u);
    EXPECT_EQ(msp->vproc->inSigHandler, 0u);
}

// When no handler is called, the code that called the collector entry
// still gets its collection: it goes on in an emptied allocation space
// with the normal limit.
struct NoCallCase {
    const char* name;
    bool withClosure;
    bool signalCounted;
};

class SignalWithoutHandlerCall : public ::testing::TestWithParam<NoCallCase> {};

TEST_P(SignalWithoutHandlerCall, CollectionStillRuns)
{
    TestHeap h;
    MLState* msp = h.msp;
    if (GetParam().withClosure)
        _MLSignalHandler.word = MkClosure(msp, ml_sig_handler);
    if (GetParam().signalCounted)
        CountSignal(msp->vproc, SIGINT);
    else
        msp->vproc->handlerPending = 1;
    std::vector<MLValue> recs;
    for (int i = 0; i < 5; i++)
        recs.push_back(MkInt(i));
    std::vector<MLValue> r = GetFields(ApplyCode(msp, ml_gc_resume, MkTuple(msp, recs)));
    _MLSignalHandler.word = MLUnit;
    const char* base = reinterpret_cast<const char*>(msp->heap->allocBase);
    EXPECT_EQ(Raw(r[5]), PtrToML(base));
    EXPECT_EQ(Raw(r[6]), PtrToML(base + msp->heap->allocSzB - AllocSlopSzB));
    EXPECT_EQ(r[4], MkInt(4)) << "varPtr as ML code set it: no handler ran";
    EXPECT_EQ(msp->vproc->handlerPending, 0u);
    EXPECT_EQ(msp->vproc->totalSigsHandled, msp->vproc->totalSigsReceived);
}

const NoCallCase NoCallCases[] = {
    {"no_closure", false, true},
    {"nothing_left_to_deliver", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SignalWithoutHandlerCall, ::testing::ValuesIn(NoCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
