// "TALVO-Prof": the count array as a collection root, the profiling timer,
// and the ticks the kernel's handler counts into the array.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <time.h>

#include <csignal>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfun-test.h"
#include "fork-child.h"
#include "gc.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "signals.h"
#include "talvo-prof/talvo-prof.h"

namespace {

constexpr const char* Lib = "TALVO-Prof";

bool TimerArmed()
{
    itimerval it;
    getitimer(ITIMER_VIRTUAL, &it);
    return it.it_value.tv_sec != 0 || it.it_value.tv_usec != 0;
}

void (*VTAlrmAction())(int)
{
    struct sigaction sa;
    sigaction(SIGVTALRM, nullptr, &sa);
    return sa.sa_handler;
}

int RootsOfProfCntArray()
{
    int n = 0;
    for (int i = 0; i < NumCRoots; i++) n += CRoots[i] == &ProfCntArray;
    return n;
}

// Burns user time until the word `index` of the count array has counted
// `ticks` ticks, or a few seconds have passed; the count reached.
uint64_t BurnUntilTicks(size_t index, uint64_t ticks)
{
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    volatile uint64_t sink = 0;
    auto count = [index] { return __atomic_load_n(&PtrOf(SeqData(ProfCntArray))[index], __ATOMIC_RELAXED); };
    const uint64_t base = MkInt(0);
    do {
        for (int i = 0; i < 100000; i++) sink = sink + i;
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (count() - base < ticks && now.tv_sec - start.tv_sec < 10);
    return count() - base;
}

// Every test leaves the timer disarmed, no array set and the profiling
// index as it found them.
class ProfFromML : public CFunTest {
protected:
    Word savedIndex_ = _ProfCurrent.word;
    int rootsBefore_ = NumCRoots;

    void TearDown() override
    {
        SetProfTimer(false);
        _ml_Prof_setpref(msp_, MLNone);
        _ProfCurrent.word = savedIndex_;
    }
    const CFunction& Row(const char* name) { return *PtrOf<const CFunction>(BindCFun(Lib, name)); }
    MLValue Call(const char* name, MLValue arg) { return CallFromML(msp_, ml_tail_call, Row(name), arg); }
    MLValue Some(MLValue v) { return MkTuple(msp_, {v}); }
};

TEST_F(ProfFromML, EveryRowBindsByNameInTableOrder)
{
    EXPECT_TRUE(TableHolds(TALVO_Prof_Library, {
        {"setTimer", _ml_Prof_setptimer},
        {"getQuantum", _ml_Prof_getpquantum},
        {"setTimeArray", _ml_Prof_setpref},
    }));
}

TEST_F(ProfFromML, QuantumIsTenMilliseconds)
{
    EXPECT_EQ(Call("getQuantum", MLUnit), MkInt(10000));
}

TEST_F(ProfFromML, TimerNeedsAnArrayToArm)
{
    MLValue packet = _ml_Prof_setptimer(msp_, MLTrue);
    ASSERT_TRUE(IsRaisedSysErr(msp_, packet));
    EXPECT_FALSE(TimerArmed());

    Caught c = ReadCaught(CallFromML(msp_, ml_catch, Row("setTimer"), MLTrue));
    ASSERT_TRUE(c.raised);
    SysErrInfo e = ReadSysErr(c.value);
    EXPECT_EQ(e.message, "no count array set");
    EXPECT_EQ(e.err, std::nullopt);
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<setptimer>"});
    EXPECT_EQ(Call("setTimer", MLFalse), MLUnit);
    EXPECT_FALSE(TimerArmed());

    EXPECT_EQ(Call("setTimeArray", Some(MkArray(msp_, {MkInt(0)}))), MLUnit);
    EXPECT_EQ(Call("setTimer", MLTrue), MLUnit);
    EXPECT_TRUE(TimerArmed());
    EXPECT_EQ(Call("setTimer", MLFalse), MLUnit);
    EXPECT_FALSE(TimerArmed());
}

// Called directly, so that no collection moves the arrays between the calls.
TEST_F(ProfFromML, OneRootWhileAnArrayIsSet)
{
    MLValue a = MkArray(msp_, {MkInt(0)});
    MLValue b = MkArray(msp_, {MkInt(0), MkInt(0)});
    EXPECT_EQ(_ml_Prof_setpref(msp_, Some(a)), MLUnit);
    EXPECT_EQ(_ml_Prof_setpref(msp_, Some(b)), MLUnit);
    EXPECT_EQ(ProfCntArray, b);
    EXPECT_EQ(NumCRoots, rootsBefore_ + 1);
    EXPECT_EQ(RootsOfProfCntArray(), 1);
    struct sigaction sa;
    sigaction(SIGVTALRM, nullptr, &sa);
    EXPECT_EQ(sa.sa_sigaction, ProfSigHandler);

    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "first NONE" : "second NONE");
        EXPECT_EQ(_ml_Prof_setpref(msp_, MLNone), MLUnit);
        EXPECT_EQ(ProfCntArray, MLUnit);
        EXPECT_EQ(NumCRoots, rootsBefore_);
        EXPECT_EQ(RootsOfProfCntArray(), 0);
        EXPECT_EQ(VTAlrmAction(), SIG_DFL);
    }
}

TEST_F(ProfFromML, CollectionsFollowTheArray)
{
    MLValue a = MkArray(msp_, {MkInt(7), MkInt(8), MkInt(9)});
    EXPECT_EQ(Call("setTimeArray", Some(a)), MLUnit);
    ASSERT_NE(ProfCntArray, a) << "the call's collection did not move the array";
    EXPECT_EQ(GetSeq(ProfCntArray), (std::vector<MLValue>{MkInt(7), MkInt(8), MkInt(9)}));
    MLValue moved = ProfCntArray;
    InvokeGC(msp_, msp_->heap->numGens);
    EXPECT_NE(ProfCntArray, moved);
    EXPECT_EQ(GetSeq(ProfCntArray), (std::vector<MLValue>{MkInt(7), MkInt(8), MkInt(9)}));
}

// The ticks go to the word that the profiling index selects, one raw count
// each, and to no other word.
TEST_F(ProfFromML, TicksCountIntoTheCurrentWord)
{
    EXPECT_EQ(Call("setTimeArray", Some(MkArray(msp_, std::vector<MLValue>(5, MkInt(0))))), MLUnit);
    EXPECT_EQ(Call("setTimer", MLTrue), MLUnit);
    _ProfCurrent.word = MkInt(3);
    uint64_t ticks = BurnUntilTicks(3, 3);
    SetProfTimer(false);
    EXPECT_GE(ticks, 3u);
    std::vector<MLValue> words = GetSeq(ProfCntArray);
    for (size_t i : {0, 1, 2, 4}) EXPECT_EQ(words[i], MkInt(0)) << i;
}

// Without the timer stopped, the next tick would take SIGVTALRM's default
// action and end the process.
TEST_F(ProfFromML, RemovingTheArrayStopsTheTimer)
{
    int status = RunInChild([this] {
        if (_ml_Prof_setpref(msp_, Some(MkArray(msp_, {MkInt(0)}))) != MLUnit) return 2;
        if (_ml_Prof_setptimer(msp_, MLTrue) != MLUnit) return 3;
        _ml_Prof_setpref(msp_, MLNone);
        if (TimerArmed()) return 4;
        volatile uint64_t sink = 0;
        timespec start, now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        do {
            for (int i = 0; i < 100000; i++) sink = sink + i;
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 100000000L);
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

}  // namespace
