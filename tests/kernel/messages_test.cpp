// The formats of the messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "messages.h"
#include "runtime-globals.h"

namespace {

// MLCmdName and DebugF are process-wide, so they are put back after each test; otherwise later
// tests would print the wrong name or write to a stream that is already closed.
class Messages : public ::testing::Test {
protected:
    void SetUp() override { MLCmdName = "prog"; }
    void TearDown() override
    {
        MLCmdName = "runtime";
        DebugF = stderr;
    }
};

TEST_F(Messages, SayWritesStandardOutput)
{
    testing::internal::CaptureStdout();
    Say("%d files\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3 files\n");
}

TEST_F(Messages, SayDebugWritesTheDebugStream)
{
    // A temporary file is open for both writing and reading, and it disappears when closed.
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    DebugF = f;
    SayDebug("gc %s\n", "done");
    // Flushed by SayDebug: the bytes are in the file already.
    rewind(f);
    char buf[32] = {};
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "gc done\n");
    fclose(f);
}

TEST_F(Messages, ErrorNamesTheCommandAndAddsNoNewline)
{
    testing::internal::CaptureStderr();
    // Unlike Die, Error returns to its caller and leaves the line end to the format string.
    Error("bad %s", "thing");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: Error -- bad thing");
}

TEST_F(Messages, DieAddsANewlineAndExitsWithOne)
{
    // Die adds its newline even when the message already ends in one, so two are expected here and
    // one in the next case. The anchors make the pattern cover the whole output.
    EXPECT_EXIT(Die("too many files\n"), testing::ExitedWithCode(1),
                "^prog: Fatal error -- too many files\n\n$");
    EXPECT_EXIT(Die("index %d", 7), testing::ExitedWithCode(1), "^prog: Fatal error -- index 7\n$");
}

TEST_F(Messages, ExitEndsWithTheStatus)
{
    EXPECT_EXIT(Exit(3), testing::ExitedWithCode(3), "");
}

// Bytes from outside input, escaped into a buffer of n bytes.
struct EscapeCase {
    const char* name;
    std::string bytes;
    size_t n;
    const char* shown;
};

// GoogleTest finds this by argument-dependent look-up and uses it to print a parameter by its name
// instead of as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaped, AsItSays)
{
    const EscapeCase& c = GetParam();
    // The buffer has one byte more than EscapeBytes is told about; that last '#' must survive.
    std::string buf(c.n + 1, '#');
    EXPECT_STREQ(EscapeBytes(c.bytes.c_str(), buf.data(), c.n), c.shown);
    EXPECT_EQ(buf[c.n], '#') << "wrote past the buffer";
}

// With n = 8, "..." and the zero byte reserve four bytes, leaving four for text. "abcd" fits, but
// "abcde" is cut although it would fit without the reserve. In "abc\n" the escape needs two bytes
// and only one is left, so it is dropped whole rather than split.
INSTANTIATE_TEST_SUITE_P(
    Table, Escaped,
    testing::Values(EscapeCase{"Printable", "TALVO-RunT.debug ~", 64, "TALVO-RunT.debug ~"},
                    EscapeCase{"NamedEscapes", "a\nb\tc\rd\\e\"f", 64, "a\\nb\\tc\\rd\\\\e\\\"f"},
                    EscapeCase{"ControlAndHighBytes", "\x01\x1b[\x7f\xff", 64, "\\x01\\x1b[\\x7f\\xff"},
                    EscapeCase{"Empty", "", 4, ""},
                    // Room is kept for "..." and the zero byte.
                    EscapeCase{"FitsWithItsRoom", "abcd", 8, "abcd"},
                    EscapeCase{"CutBeforeItsRoom", "abcde", 8, "abcd..."},
                    EscapeCase{"CutBeforeAnEscape", "abc\n", 8, "abc..."}),
    [](const testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

}  // namespace
