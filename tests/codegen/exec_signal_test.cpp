// A signal reaches the ML handler from generated code that allocates
// nothing: the operating-system handler zeroes the limit register of the
// interrupted loop, whose next heap-limit test of 0 bytes fails and calls
// the collector entry, where the run loop starts the handler; the loop
// then resumes after its collector call.

#include <csignal>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <sys/time.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "heap-check.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "signals.h"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;

// The unit: its entry gives the code addresses of the two loops and of
// the handler.
//
// Each loop takes (n, log) and counts n down until the handler has
// written to log; it gives what was left of n.  Loop A (cluster 2) polls
// at its head, so its back edge is a plain jump; loop B (cluster 4)
// polls on its back edge, which jumps to the head through the collector
// call when the poll fails.
//
// The handler (cluster 3), whose closure is {code, log} with log the data
// of an array of three integers, adds 1 to log[0], the signal's count to
// log[1] and puts the signal's code in log[2]; it returns the resume
// continuation of its argument (code, count, resume).
class ExecSignals : public ExecTest {
protected:
    enum { LoopA, LoopB, Handler };

    void SetUp() override
    {
        const StdNames n = stdNames(11);
        CFG::stm* table = record({label(2), label(4), label(3)}, 18, stdReturn(n, v(18)));
        entries = entryRecord(load({stdFunction(1, n, table)}, {loopA(), handler(), loopB()}));
    }

    void TearDown() override
    {
        if (heap == nullptr) {
            return;
        }
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        SetSignalState(msp()->vproc, SIGALRM, SigStateDefault);
        _MLSignalHandler.word = MLUnit;
    }

    // The loop's values: continuation, callee-saves, n and log.
    static std::vector<Param> loopParams(lvar first)
    {
        return {{first, Param::Label}, {first + 1}, {first + 2}, {first + 3}, {first + 4, Param::Tagged}, {first + 5}};
    }
    // Returns n when it is 0 or the handler has run, else goes on.
    static CFG::stm* endOr(lvar first, lvar n, CFG::stm* goOn)
    {
        CFG::stm* done = ret(first, {first + 1, first + 2, first + 3}, v(n));
        CFG::stm* doneAgain = ret(first, {first + 1, first + 2, first + 3}, v(n));
        return ifCmp(cmpop::LE, v(n), tag(0), done,
                     ifTest(new CFG_Prim::PNEQ(), {look(new CFG_Prim::DEREF(), {v(first + 5)}), tag(0)}, doneAgain,
                            goOn));
    }
    static CFG::stm* enter(const StdNames& s, lvar head)
    {
        return jump(head, {v(s.cont), v(s.calleeSaves[0]), v(s.calleeSaves[1]), v(s.calleeSaves[2]),
                           sel(0, v(s.arg)), sel(1, v(s.arg))});
    }

    // head 5 (values 31-36): the poll, then the body 6 (values 51-56).
    static CFG::cluster* loopA()
    {
        const StdNames s = stdNames(21);
        CFG::stm* poll = limitCheck(0, {31, 32, 33, 34, 35, 36}, 41, 6);
        CFG::stm* body =
            endOr(51, 55, jump(5, {v(51), v(52), v(53), v(54), pureOp(pureop::SUB, v(55), num(2)), v(56)}));
        return makeCluster({stdFunction(2, s, enter(s, 5)), internal(5, loopParams(31), poll),
                            internal(6, loopParams(51), body)});
    }
    // head 7 (values 71-76): the end test, then the poll on the way back.
    static CFG::cluster* loopB()
    {
        const StdNames s = stdNames(61);
        CFG::stm* back = let(pureOp(pureop::SUB, v(75), num(2)), 77, new CFG::TAGt(),
                             limitCheck(0, {71, 72, 73, 74, 77, 76}, 81, 7));
        return makeCluster({stdFunction(4, s, enter(s, 7)), internal(7, loopParams(71), endOr(71, 75, back))});
    }
    static CFG::cluster* handler()
    {
        using namespace CFG_Prim;
        const StdNames s = stdNames(91);
        CFG::exp* count = pureOp(pureop::SUB, sel(1, v(s.arg)), num(1));
        CFG::stm* body = let(
            sel(1, v(s.closure)), 98, new CFG::PTRt(),
            set(new UNBOXED_ASSIGN(), {v(98), pureOp(pureop::ADD, look(new DEREF(), {v(98)}), num(2))},
                set(new UNBOXED_UPDATE(),
                    {v(98), num(1), pureOp(pureop::ADD, look(new SUBSCRIPT(), {v(98), num(1)}), count)},
                    set(new UNBOXED_UPDATE(), {v(98), num(2), sel(0, v(s.arg))},
                        ret(s.cont, {s.calleeSaves[0], s.calleeSaves[1], s.calleeSaves[2]}, sel(2, v(s.arg)))))));
        return makeCluster({stdFunction(3, s, body)});
    }

    const MLValue* log() const { return PtrOf<const MLValue>(RecSel(_MLSignalHandler.word, 1)); }

    // Runs the loop under a timer of 1 ms; what was left of n.
    int64_t runLoop(MLValue loop, int64_t n)
    {
        MLValue data = SeqData(MkArray(msp(), {MkInt(0), MkInt(0), MkInt(0)}));
        _MLSignalHandler.word = MkTuple(msp(), {entries[Handler], data});
        SetSignalState(msp()->vproc, SIGALRM, SigStateEnabled);
        itimerval t = {{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &t, nullptr);
        MLValue left = call(loop, MkTuple(msp(), {MkInt(n), data}));
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        return GetInt(left);
    }

    std::vector<MLValue> entries;
};

TEST_F(ExecSignals, ALoopThatAllocatesNothingReachesTheHandler)
{
    VProcState* vsp = msp()->vproc;
    for (int loop : {LoopA, LoopB}) {
        SCOPED_TRACE(loop == LoopA ? "poll at the head" : "poll on the back edge");
        const uint64_t handledBefore = vsp->sigCounts[SIGALRM].nHandled;
        const int64_t n = int64_t{1} << 31;
        const int64_t left = runLoop(entries[loop], n);
        // A signal that came before the loop started stops it at once.
        EXPECT_GT(left, 0) << "the loop ran to its end";
        EXPECT_GE(GetInt(log()[0]), 1);
        EXPECT_EQ(uint64_t(GetInt(log()[1])), vsp->sigCounts[SIGALRM].nHandled - handledBefore);
        EXPECT_EQ(log()[2], MkInt(SIGALRM));
        EXPECT_EQ(vsp->inSigHandler, 0u);
        EXPECT_EQ(CheckHeap(msp()), "");
        // Leave nothing pending for the next loop.
        vsp->sigCounts[SIGALRM].nHandled = vsp->sigCounts[SIGALRM].nReceived;
        vsp->totalSigsHandled = vsp->totalSigsReceived;
        vsp->handlerPending = 0;
    }
}

} // namespace
