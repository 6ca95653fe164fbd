// sysInfo, itick, debug, dummy and setIntTimer.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdio>
#include <optional>
#include <string>

#include "cfun-test.h"
#include "messages.h"
#include "ml-values.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

// Checks the small runtime services by calling their C functions directly: answers looked up by
// string, the clock tick, the debug stream, the no-op and the interval timer. Besides results, the
// tests look at effects outside the heap, namely the text that reaches DebugF and the timer state
// the kernel reports. Both belong to the whole process, so DebugF is put back and the last timer
// case leaves the timer disarmed.
class System : public CFunTest {};

TEST_F(System, SysInfoAnswersByKey)
{
    struct Case {
        const char* key;
        // Empty where NONE is expected. Keys match exactly, so another case or a trailing blank
        // finds nothing.
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"OS_NAME", "Darwin"},     {"OS_VERSION", "<unknown>"}, {"HEAP_SUFFIX", "amd64-darwin"},
        {"ARCH_NAME", "AMD64"},    {"os_name", std::nullopt},   {"OS_NAME ", std::nullopt},
        {"", std::nullopt},        {"HOST_NAME", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MLValue r = _ml_RunT_sysinfo(msp_, MkString(msp_, c.key));
        if (!c.answer) {
            EXPECT_EQ(r, MLNone);
            // NONE has no field to select, so the checks of the answer below must not run.
            continue;
        }
        ASSERT_NE(r, MLNone);
        EXPECT_EQ(ObjDesc(r), MakeDesc(1, TagRecord));
        EXPECT_EQ(GetString(RecSel(r, 0)), *c.answer);
    }
}

TEST_F(System, ItickIsTenMillisecondsInNanoseconds)
{
    MLValue t = _ml_RunT_itick(msp_, MLUnit);
    EXPECT_EQ(ObjDesc(t), DescBoxedWord);
    EXPECT_EQ(GetWord(t), 10000000u);
}

TEST_F(System, DummyDoesNothing)
{
    Word* before = msp_->allocPtr;
    EXPECT_EQ(_ml_RunT_dummy(msp_, MkInt(3)), MLUnit);
    // An unmoved allocation pointer shows that the call took nothing from the heap.
    EXPECT_EQ(msp_->allocPtr, before);
}

TEST_F(System, DebugWritesTheTextUnchanged)
{
    FILE* saved = DebugF;
    DebugF = tmpfile();
    ASSERT_NE(DebugF, nullptr);
    // Used as a format, this text would make printf fetch arguments that are not there, and %n
    // would write through one. Written as data, even %% stays two characters.
    for (const char* s : {"plain ", "%d %s %n %% ", "", "line\n"})
        EXPECT_EQ(_ml_RunT_debug(msp_, MkString(msp_, s)), MLUnit);
    // A stream open for both needs a repositioning between writing and reading, and this also goes
    // back to the start.
    rewind(DebugF);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, DebugF);
    fclose(DebugF);
    DebugF = saved;
    EXPECT_EQ(std::string(buf, n), "plain %d %s %n %% line\n");
}

// The timer as setitimer reports it after each call.
TEST_F(System, SetIntTimerArmsAndDisarmsTheRealTimer)
{
    struct Case {
        std::optional<uint64_t> ns;
        // Nanoseconds are cut to whole microseconds, not rounded: 2750001999 gives 2 seconds and
        // 750001 microseconds, and the last 999 nanoseconds are dropped.
        long sec, usec;
    };
    const Case cases[] = {
        {uint64_t(1500000000000), 1500, 0},
        {uint64_t(2750001999), 2, 750001},
        {uint64_t(999), 0, 0},  // less than a microsecond: disarmed
        {uint64_t(3600123456000), 3600, 123456},
        {std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns ? std::to_string(*c.ns) : "NONE");
        MLValue arg = c.ns ? MkTuple(msp_, {MkWord(msp_, *c.ns)}) : MLNone;
        EXPECT_EQ(_ml_RunT_setitimer(msp_, arg), MLUnit);
        struct itimerval it;
        ASSERT_EQ(getitimer(ITIMER_REAL, &it), 0);
        // The interval stays as it was set and can be compared exactly, while it_value counts down
        // from the moment of the call.
        EXPECT_EQ(it.it_interval.tv_sec, c.sec);
        EXPECT_EQ(it.it_interval.tv_usec, c.usec);
        // The first expiry has started to run down from the same value.
        EXPECT_LE(it.it_value.tv_sec * 1000000 + it.it_value.tv_usec, c.sec * 1000000 + c.usec);
        // Allows for a slow run: after 1500 seconds were set, at least 1499 must remain. The
        // disarmed cases have 0 left and would fail this bound.
        if (c.sec > 1) {
            EXPECT_GT(it.it_value.tv_sec, c.sec - 2);
        }
    }
}

}  // namespace
