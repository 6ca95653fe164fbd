// The requests that end the process: an uncaught exception and the codes
// that no entry of the runtime should produce.
#include <gtest/gtest.h>

#include <string>

#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"
#include "test-heap.h"

namespace {

// An exception named `name`, with argument made by `arg` and an optional
// traceback, raised by ML code under the top-level handler.
template <typename MakeArg>
void RaiseUncaught(const char* name, MakeArg arg, const char* where)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue id = MkRef(msp, MkString(msp, name));
    MLValue tb = where != nullptr ? MkList(msp, {MkString(msp, where)}) : MLNil;
    MLValue packet = MakeExnPacket(msp, id, arg(msp), tb);
    ApplyCode(msp, ml_raise, packet);
}

TEST(UncaughtExceptionDeathTest, StringArgumentWithTraceback)
{
    EXPECT_EXIT(RaiseUncaught("Fail", [](MLState* msp) { return MkString(msp, "boom"); }, "<file a.sml>"),
                ::testing::ExitedWithCode(1),
                "Fatal error -- Uncaught exception Fail with \"boom\" raised at <file a\\.sml>\n\n$");
}

TEST(UncaughtExceptionDeathTest, IntegerArgument)
{
    EXPECT_EXIT(RaiseUncaught("Bad", [](MLState*) { return MkInt(5); }, "<file b.sml>"),
                ::testing::ExitedWithCode(1), "Uncaught exception Bad with 5\n raised at <file b\\.sml>\n\n$");
    EXPECT_EXIT(RaiseUncaught("Bad", [](MLState*) { return MkInt(-12); }, nullptr),
                ::testing::ExitedWithCode(1), "Uncaught exception Bad with -12\n\n\n$");
}

TEST(UncaughtExceptionDeathTest, OtherArgumentIsUnknown)
{
    EXPECT_EXIT(RaiseUncaught("Rec", [](MLState* msp) { return MkTuple(msp, {MkInt(1), MkInt(2)}); }, nullptr),
                ::testing::ExitedWithCode(1), "Uncaught exception Rec with <unknown>\n\n$");
}

// A string argument longer than the report's 1024-byte text is cut, not
// overrun: the quote, 1022 characters and the terminating zero fill it.
TEST(UncaughtExceptionDeathTest, LongStringIsCut)
{
    std::string expected = "Uncaught exception Long with \"" + std::string(1022, 'y') + "\n\n$";
    EXPECT_EXIT(RaiseUncaught("Long", [](MLState* msp) { return MkString(msp, std::string(3000, 'y')); },
                              "<file long.sml>"),
                ::testing::ExitedWithCode(1), expected);
}

// Overflow's argument is unit, which reads as the integer 0.
TEST(UncaughtExceptionDeathTest, OverflowFromRaiseOverflow)
{
    auto run = [] {
        TestHeap h;
        MLValue code = MkCodeObject(h.msp, ml_overflow, ml_overflow_end, "over.sml");
        ApplyMLFn(h.msp, MkClosure(h.msp, code), MLUnit, false);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                "RunML: raise Overflow request: pc = 0x[0-9a-f]+\n.*"
                "Uncaught exception Overflow with 0\n raised at <file over\\.sml>\n\n$");
}

void RunCode(MLCode code)
{
    TestHeap h;
    ApplyCode(h.msp, code, MLUnit);
}

TEST(FatalRequestDeathTest, BuildLiterals)
{
    EXPECT_EXIT(RunCode(ml_build_literals), ::testing::ExitedWithCode(1), "Fatal error -- BUILD_LITERALS request\n$");
}

TEST(FatalRequestDeathTest, UnknownCodes)
{
    EXPECT_EXIT(RunCode(ml_poll_return), ::testing::ExitedWithCode(1), "unknown request code = 15\n$");
    EXPECT_EXIT(RunCode(ml_poll_resume), ::testing::ExitedWithCode(1), "unknown request code = 16\n$");
    EXPECT_EXIT(RunCode(ml_request_99), ::testing::ExitedWithCode(1), "unknown request code = 99\n$");
}

TEST(FatalRequestDeathTest, NegativeAllocationCount)
{
    auto run = [] {
        TestHeap h;
        ApplyVia(h.msp, ml_tail_call, StaticValue(create_s_v), MkInt(-1));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "negative size -1 in allocation request 6\n$");
}

}  // namespace
