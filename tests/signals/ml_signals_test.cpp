// Signals delivered to ML code: through the operating-system handler, the
// forced limit test, the run loop's start of the ML handler and the
// resumption of the interrupted code.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/time.h>

#include "heap-check.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "signals.h"
#include "test-heap.h"

extern "C" {
void sigt_log_handler();
void sigt_spin();
void sigt_build_list();
void sigt_call_loop();
void sigt_divide();
void sigt_divide_end();
}

namespace {

constexpr int LogPairs = 6;

// Installs sigt_log_handler as the ML handler, with a fresh log, for the
// signals given; puts everything back at the end.
class MLSignals : public ::testing::Test {
protected:
    TestHeap h;
    std::vector<int> enabled;

    void Enable(std::initializer_list<int> codes)
    {
        std::vector<MLValue> zeros(2 + 2 * LogPairs, MkInt(0));
        MLValue log = MkArray(h.msp, zeros);
        _MLSignalHandler.word = MkTuple(h.msp, {CodeValue(sigt_log_handler), SeqData(log)});
        for (int code : codes) {
            SetSignalState(h.msp->vproc, code, SigStateEnabled);
            enabled.push_back(code);
        }
    }
    void TearDown() override
    {
        for (int code : enabled) SetSignalState(h.msp->vproc, code, SigStateDefault);
        _MLSignalHandler.word = MLUnit;
    }
    const Word* Log() const { return PtrOf(RecSel(_MLSignalHandler.word, 1)); }
    int64_t Calls() const { return GetInt(Log()[0]); }
    int64_t Delivered() const { return GetInt(Log()[1]); }
    std::vector<std::pair<int64_t, int64_t>> Deliveries() const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (int64_t i = 0; i < std::min<int64_t>(Calls(), LogPairs); i++)
            out.emplace_back(GetInt(Log()[2 + 2 * i]), GetInt(Log()[3 + 2 * i]));
        return out;
    }
    MLValue Spin(int n, int s1, int s2 = 0, int s3 = 0)
    {
        return ApplyCode(h.msp, sigt_spin, MkTuple(h.msp, {MkInt(n), MkInt(s1), MkInt(s2), MkInt(s3)}));
    }
};

// The signal arrives in ML code that allocates nothing; the handler runs
// at the next limit test, and the interrupted code goes on with its
// registers.
TEST_F(MLSignals, CountedSignalReachesTheHandlerAndResumes)
{
    Enable({SIGUSR1});
    std::vector<MLValue> r = GetFields(Spin(5, SIGUSR1));
    EXPECT_EQ(Deliveries(), (std::vector<std::pair<int64_t, int64_t>>{{SIGUSR1, 1}}));
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], MkInt(101));
    EXPECT_EQ(r[1], MkInt(102));
    EXPECT_EQ(r[2], MkInt(0));
    EXPECT_EQ(r[3], CodeValue(sigt_spin));
    EXPECT_EQ(GetInt(RecSel(r[4], 0)), 5);
    VProcState* vsp = h.msp->vproc;
    EXPECT_EQ(vsp->sigCounts[SIGUSR1].nReceived, 1u);
    EXPECT_EQ(vsp->sigCounts[SIGUSR1].nHandled, 1u);
    EXPECT_EQ(vsp->inSigHandler, 0u);
    EXPECT_EQ(vsp->handlerPending, 0u);
    EXPECT_EQ(CheckHeap(h.msp), "");
}

// Signals that arrive before the handler starts are delivered together per
// code, and the codes in cyclic order from the last one chosen.
TEST_F(MLSignals, SignalsCoalesceAndComeInCyclicOrder)
{
    Enable({SIGUSR1, SIGUSR2, SIGINT});
    h.msp->vproc->nextPendingSig = 1;
    Spin(10, SIGUSR2, SIGUSR1, SIGUSR1);
    EXPECT_EQ(Deliveries(), (std::vector<std::pair<int64_t, int64_t>>{{SIGUSR1, 2}, {SIGUSR2, 1}}));
    Spin(10, SIGINT, SIGUSR1, SIGUSR2);
    // After USR2 the search wraps: INT, then USR1, then USR2.
    EXPECT_EQ(Deliveries(), (std::vector<std::pair<int64_t, int64_t>>{
                                {SIGUSR1, 2}, {SIGUSR2, 1}, {SIGINT, 1}, {SIGUSR1, 1}, {SIGUSR2, 1}}));
    VProcState* vsp = h.msp->vproc;
    EXPECT_EQ(vsp->totalSigsReceived, 6u);
    EXPECT_EQ(vsp->totalSigsHandled, 6u);
}

// An integer division fault in ML code becomes Overflow, named by the code
// object around the faulting instruction.
TEST_F(MLSignals, DivisionFaultRaisesOverflow)
{
    InitFaultHandlers();
    MLValue code = MkCodeObject(h.msp, sigt_divide, sigt_divide_end, "divide.sml");
    std::vector<MLValue> ok = GetFields(ApplyVia(h.msp, ml_catch, MkClosure(h.msp, code), MkInt(7)));
    EXPECT_EQ(ok[0], MLFalse);
    EXPECT_EQ(GetInt(ok[1]), 14);
    std::vector<MLValue> r = GetFields(ApplyVia(h.msp, ml_catch, MkClosure(h.msp, code), MkInt(0)));
    ASSERT_EQ(r[0], MLTrue);
    MLValue packet = r[1];
    EXPECT_EQ(RecSel(packet, ExnId), StaticValue(_Overflow_id0));
    std::vector<MLValue> trace = GetList(RecSel(packet, ExnTraceback));
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(GetString(trace[0]), "<file divide.sml>");
    EXPECT_GE(h.msp->faultPC, code);
    EXPECT_LT(h.msp->faultPC, code + 64);
    ResetSignalHandlers();
}

// A fast interval timer while ML code allocates: every signal counted is
// delivered once, and the heap and the list come out whole.
TEST_F(MLSignals, IntervalTimerStress)
{
    std::mt19937 rng(20261218);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        Enable({SIGALRM});
        VProcState* vsp = h.msp->vproc;
        uint64_t handledBefore = vsp->sigCounts[SIGALRM].nHandled;
        suseconds_t usec = 20 + suseconds_t(rng() % 80);
        int n = 100000 + int(rng() % 100000);
        itimerval t = {{0, usec}, {0, usec}};
        setitimer(ITIMER_REAL, &t, nullptr);
        MLValue list = ApplyCode(h.msp, sigt_build_list, MkInt(n));
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        std::vector<MLValue> elems = GetList(list);
        ASSERT_EQ(elems.size(), size_t(n));
        for (int i = 0; i < n; i++) ASSERT_EQ(elems[i], MkInt(i)) << i;
        SigCounts c = vsp->sigCounts[SIGALRM];
        EXPECT_EQ(uint64_t(Delivered()), c.nHandled - handledBefore);
        EXPECT_LE(c.nHandled, c.nReceived);
        EXPECT_GT(Calls(), 0);
        EXPECT_EQ(CheckHeap(h.msp), "");
        // Leave nothing pending for the next round.
        vsp->sigCounts[SIGALRM].nHandled = c.nReceived;
        vsp->totalSigsHandled = vsp->totalSigsReceived;
    }
}

// The C function of the stress test: some allocation of its own, and its
// argument back.
int64_t CCalls = 0;

MLValue EchoWithGarbage(MLState* msp, MLValue arg)
{
    CCalls++;
    ML_CString(msp, "a string that nobody keeps");
    return arg;
}

const CFunction EchoRow = {"echo", EchoWithGarbage};

// Signals arrive in ML code and in C functions alike; those counted while
// the runtime runs are armed at the next entry into ML code.
TEST_F(MLSignals, IntervalTimerStressWithCCalls)
{
    std::mt19937 rng(1218);
    Enable({SIGALRM});
    VProcState* vsp = h.msp->vproc;
    suseconds_t usec = 20 + suseconds_t(rng() % 50);
    int n = 20000 + int(rng() % 20000);
    itimerval t = {{0, usec}, {0, usec}};
    setitimer(ITIMER_REAL, &t, nullptr);
    MLValue arg = MkTuple(h.msp, {MkInt(n), StaticValue(callc_v), CFunValue(EchoRow), return_c});
    MLValue list = ApplyCode(h.msp, sigt_call_loop, arg);
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::vector<MLValue> elems = GetList(list);
    ASSERT_EQ(elems.size(), size_t(n));
    for (int i = 0; i < n; i++) ASSERT_EQ(elems[i], MkInt(i)) << i;
    EXPECT_EQ(CCalls, n);
    SigCounts c = vsp->sigCounts[SIGALRM];
    EXPECT_EQ(uint64_t(Delivered()), c.nHandled);
    EXPECT_LE(c.nHandled, c.nReceived);
    EXPECT_GT(Calls(), 0);
    EXPECT_EQ(CheckHeap(h.msp), "");
}

}  // namespace
