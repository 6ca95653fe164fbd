// What the signal library sees: the table, the states and the mask.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>

#include "ml-values.h"
#include "runtime-globals.h"
#include "signals.h"
#include "test-heap.h"

namespace {

// Turns an ML list of (code, name) pairs into text such as "1:HUP 2:INT", in list order. An empty
// list gives an empty string.
std::string ShowPairs(MLValue list)
{
    std::string out;
    for (MLValue p : GetList(list)) {
        if (!out.empty()) out += " ";
        out += std::to_string(GetInt(RecSel(p, 0))) + ":" + GetString(RecSel(p, 1));
    }
    return out;
}

// The order is that of the table and not numeric. Codes that differ between systems are taken from
// the system's headers, and the GC pseudo-signal closes the list as 32.
TEST(SignalInterface, ListsTheTableInOrder)
{
    TestHeap h;
    EXPECT_EQ(ShowPairs(ListSignals(h.msp)),
              "1:HUP 2:INT 3:QUIT 13:PIPE 14:ALRM 15:TERM " + std::to_string(SIGURG) + ":URG " +
                  std::to_string(SIGTSTP) + ":TSTP " + std::to_string(SIGCONT) + ":CONT " +
                  std::to_string(SIGCHLD) + ":CHLD " + std::to_string(SIGTTIN) + ":TTIN " +
                  std::to_string(SIGTTOU) + ":TTOU " + std::to_string(SIGIO) + ":IO " +
                  std::to_string(SIGVTALRM) + ":VTALRM " + std::to_string(SIGWINCH) + ":WINCH " +
                  std::to_string(SIGUSR1) + ":USR1 " + std::to_string(SIGUSR2) + ":USR2 32:GC");
}

// Each code ends in the default state, so no action installed here is left behind for other tests.
// Code 32 has no operating-system action: its state is kept in gcSigState, which the last check
// reads directly.
TEST(SignalInterface, StatesRoundTrip)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    for (int code : {SIGUSR1, SIGHUP, SIGWINCH, 32}) {
        for (int state : {SigStateEnabled, SigStateIgnore, SigStateDefault}) {
            SetSignalState(vsp, code, state);
            EXPECT_EQ(GetSignalState(vsp, code), state) << code << " " << state;
        }
    }
    EXPECT_EQ(vsp->gcSigState, SigStateDefault);
}

class SignalInterfaceDeath : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MLCmdName = "sig";
    }
};

// There are two kinds of failure. A code outside the table is unknown, be it 33, just above the GC
// code, or a fault signal such as 8 or 11. A known code with a state outside 0 to 2 is reported as
// a bogus state, and that holds for the GC code as well.
TEST_F(SignalInterfaceDeath, BadCodesAndStatesAreFatal)
{
    // get selects GetSignalState, for which the state column is not used.
    const struct { int code, state; const char* message; bool get; } cases[] = {
        {33, 2, "SetSignalState: unknown signal 33\n\n", false},
        {SIGFPE, 2, "SetSignalState: unknown signal 8\n\n", false},
        {SIGSEGV, 0, "SetSignalState: unknown signal 11\n\n", false},
        {SIGINT, 3, "bogus signal state: sig = 2, state = 3\n\n", false},
        {32, -1, "bogus signal state: sig = 32, state = -1\n\n", false},
        {33, 0, "GetSignalState: unknown signal 33\n\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The heap is created inside the statement, so it exists only in the child that is
        // expected to exit.
        auto run = [&c] {
            TestHeap h;
            if (c.get) GetSignalState(h.msp->vproc, c.code);
            else SetSignalState(h.msp->vproc, c.code, c.state);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), std::string("sig: Fatal error -- ") + c.message);
    }
}

// Masks are process state: each case starts from and restores the mask it
// found.
class SignalMask : public ::testing::Test {
protected:
    sigset_t saved;
    // With a null set the first argument is ignored and the current mask is only read.
    void SetUp() override { sigprocmask(SIG_BLOCK, nullptr, &saved); }
    void TearDown() override { sigprocmask(SIG_SETMASK, &saved, nullptr); }
};

// The option value SOME v, represented as a record with one field.
MLValue Some(MLState* msp, MLValue v) { return MkTuple(msp, {v}); }

MLValue Pair(MLState* msp, int code, const char* name) { return MkTuple(msp, {MkInt(code), MkString(msp, name)}); }

// Keeps NONE and SOME [] apart, since they are opposites as masks: the first blocks nothing, the
// second every system signal of the table.
std::string ShowMask(MLValue m)
{
    if (m == MLNone) return "NONE";
    return "SOME [" + ShowPairs(RecSel(m, 0)) + "]";
}

// Masks are checked from two sides: as GetSignalMask reports them, and as sigprocmask returns them
// from the kernel.
TEST_F(SignalMask, SetAndGet)
{
    TestHeap h;
    MLState* msp = h.msp;
    // The process may have inherited blocked signals, so the test first clears the mask to get a
    // known start.
    SetSignalMask(MLNone);
    EXPECT_EQ(ShowMask(GetSignalMask(msp)), "NONE");
    SetSignalMask(Some(msp, MkList(msp, {Pair(msp, 1, "HUP"), Pair(msp, 2, "INT")})));
    // The result comes out in the reverse of table order, so HUP and INT return as INT, HUP.
    EXPECT_EQ(ShowMask(GetSignalMask(msp)), "SOME [2:INT 1:HUP]");
    sigset_t set;
    sigprocmask(SIG_BLOCK, nullptr, &set);
    EXPECT_TRUE(sigismember(&set, SIGINT) && sigismember(&set, SIGHUP));
    EXPECT_FALSE(sigismember(&set, SIGQUIT));
    // Names are not read; only the 17 signals of the table are masked: not
    // the GC pseudo-signal, codes above it, or the fault signals.
    SetSignalMask(Some(msp, MkList(msp, {Pair(msp, SIGUSR1, "?"), Pair(msp, 32, "GC"), Pair(msp, 40, "X"),
                                         Pair(msp, SIGFPE, "FPE"), Pair(msp, SIGSEGV, "SEGV")})));
    // Of the five entries only SIGUSR1 is left; the others are dropped without an error.
    EXPECT_EQ(ShowMask(GetSignalMask(msp)), "SOME [" + std::to_string(SIGUSR1) + ":USR1]");
    sigprocmask(SIG_BLOCK, nullptr, &set);
    EXPECT_FALSE(sigismember(&set, SIGFPE) || sigismember(&set, SIGSEGV));
    SetSignalMask(Some(msp, MLNil));
    EXPECT_EQ(ShowMask(GetSignalMask(msp)), "SOME []");
    sigprocmask(SIG_BLOCK, nullptr, &set);
    // The empty list does not mean an empty mask: each system signal of the table has to be
    // blocked in the kernel.
    for (int i = 0; i < NumSysSigs; i++) EXPECT_TRUE(sigismember(&set, SigTbl.consts[i].id)) << i;
    SetSignalMask(MLNone);
    EXPECT_EQ(ShowMask(GetSignalMask(msp)), "NONE");
}

// A signal counted but not yet delivered ends the wait at once; otherwise
// the next signal ends it.
TEST(PauseUntilSignal, ReturnsForPendingOrArrivingSignals)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    // One signal received and none handled makes it pending, so the call returns 0 without
    // waiting. Without that, nothing would end the wait, as no timer is set yet.
    vsp->sigCounts[SIGUSR1].nReceived = 1;
    vsp->totalSigsReceived = 1;
    EXPECT_EQ(PauseUntilSignal(vsp), 0);
    // Both the count of the code and the total are evened out, so that the next call finds nothing
    // pending and really waits.
    vsp->sigCounts[SIGUSR1].nHandled = 1;
    vsp->totalSigsHandled = 1;

    // The handler must be installed before the timer starts, because the default action of SIGALRM
    // ends the process.
    SetSignalState(vsp, SIGALRM, SigStateEnabled);
    // The interval is zero and the first expiry 20000 microseconds away, so the timer fires once,
    // after 20 ms. That is why exactly one signal is expected below.
    itimerval t = {{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &t, nullptr);
    EXPECT_EQ(PauseUntilSignal(vsp), -1);
    EXPECT_EQ(vsp->sigCounts[SIGALRM].nReceived, 1u);
    SetSignalState(vsp, SIGALRM, SigStateDefault);
}

}  // namespace
