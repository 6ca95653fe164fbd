// The option syntax and the small helpers of options.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "options.h"

namespace {

struct OptionCase {
    const char* arg;
    int isOption;
    const char* name;
    const char* value;
};

TEST(IsRuntimeOption, SplitsNameAndValue)
{
    const std::string longName(100, 'x');
    const std::string longArg = "@SML" + longName + "=v";
    // The buffer size counts the zero byte, so this is the longest name that still fits.
    const std::string maxName(OptionNameBufSize - 1, 'y');
    const std::string maxArg = "@SML" + maxName;
    // Only the first '=' separates, so "@SMLdebug=a=b" has the value "a=b". A missing '=' and an
    // empty value look the same to the caller.
    const OptionCase cases[] = {
        {"@SMLboot=x.lst", 1, "boot", "x.lst"},
        {"@SMLquiet", 1, "quiet", ""},
        {"@SMLboot=", 1, "boot", ""},
        {"@SMLdebug=a=b", 1, "debug", "a=b"},
        {"@SML", 1, "", ""},
        {"@SML=v", 1, "", "v"},
        {"@SMLfoo=1", 1, "foo", "1"},
        {"@SM", 0, nullptr, nullptr},
        {"SMLboot=x", 0, nullptr, nullptr},
        {"a", 0, nullptr, nullptr},
        {"", 0, nullptr, nullptr},
        // Too long for the name buffer: an empty name, which no option has.
        {longArg.c_str(), 1, "", "v"},
        {maxArg.c_str(), 1, maxName.c_str(), ""},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.arg);
        // Eight bytes more than the function may use are filled with '#', to reveal a write past
        // the name buffer.
        char name[OptionNameBufSize + 8];
        memset(name, '#', sizeof name);
        const char* value = "untouched";
        EXPECT_EQ(isRuntimeOption(c.arg, name, &value), c.isOption);
        if (c.isOption) {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(value, c.value);
        } else {
            // For an argument that is no option, neither output may be touched.
            EXPECT_EQ(name[0], '#');
            EXPECT_STREQ(value, "untouched");
        }
        for (size_t i = OptionNameBufSize; i < sizeof name; i++)
            EXPECT_EQ(name[i], '#') << "byte " << i << " beyond the name buffer";
    }
}

struct SizeCase {
    // The scale applies only to a number without a suffix: "512" at scale 1024 gives 524288. A
    // suffix replaces it, so "2M" gives 2 * 1048576 whatever the scale.
    int64_t scale;
    const char* text;
    int64_t expect;
};

TEST(GetSzOption, ParsesSizes)
{
    // The result -1 means not a size, and the text must begin with a digit. The limits follow from
    // 2^63: 8796093022207 is 2^43 - 1, which times 2^20 just fits, while one more gives exactly
    // 2^63 and is refused. For "k" the same holds at 2^53.
    const SizeCase cases[] = {
        {1024, "512", 524288},
        {1024, "2M", 2097152},
        {1, "4k", 4096},
        {1, "4K", 4096},
        {1, "3m", 3145728},
        {1024, "64kb", 65536},   // what follows the suffix is not examined
        {1024, "0", 0},
        {1, "007", 7},
        {1024, "k", -1},
        {1024, "", -1},
        {1024, "12x", -1},
        {1024, "-5", -1},
        {1024, " 5", -1},
        // 64-bit arithmetic: no 32-bit wrap-around.
        {1024, "4096m", int64_t(4096) << 20},
        {1024, "4194304", int64_t(4194304) << 10},
        {1, "9223372036854775807", INT64_MAX},
        // Too large for 64 bits: not a size.
        {1, "9223372036854775808", -1},
        {1024, "9223372036854775807", -1},
        {1, "9007199254740992m", -1},
        // A suffix that just overflows, and the size just below.
        {1, "8796093022207m", int64_t(8796093022207) << 20},
        {1, "8796093022208m", -1},
        {1, "9007199254740991k", int64_t(9007199254740991) << 10},
        {1, "9007199254740992k", -1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetSzOption(c.scale, c.text), c.expect);
    }
}

struct QualifyCase {
    const char* name;
    size_t bufSize;
    // The result is 1 when the suffix was appended, 0 when the name already had it and -1 when
    // there is no room.
    int result;
    const char* after;
};

TEST(QualifyImageName, AppendsSuffixOnce)
{
    // The suffix has 13 characters, so "abc" needs 3 + 13 + 1 = 17 bytes; with 16 the name is left
    // as it was. The dot is part of the suffix, so "xamd64-darwin" does not count as qualified,
    // and it only counts at the very end.
    const QualifyCase cases[] = {
        {"sml", 64, 1, "sml.amd64-darwin"},
        {"", 64, 1, ".amd64-darwin"},
        {"a.amd64-darwin", 64, 0, "a.amd64-darwin"},
        {"abc.amd64-darwin", 64, 0, "abc.amd64-darwin"},
        {".amd64-darwin", 64, 0, ".amd64-darwin"},
        {"x.amd64-darwin.old", 64, 1, "x.amd64-darwin.old.amd64-darwin"},
        {"xamd64-darwin", 64, 1, "xamd64-darwin.amd64-darwin"},
        // Exactly room for the suffix and its NUL, and one byte short of it.
        {"abc", 17, 1, "abc.amd64-darwin"},
        {"abc", 16, -1, "abc"},
        // A qualified name needs no room.
        {"a.amd64-darwin", 15, 0, "a.amd64-darwin"},
    };
    for (const QualifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The real buffer is larger than any size passed in, so a write beyond bufSize lands in
        // the '#' filling and is caught below.
        char buf[80];
        memset(buf, '#', sizeof buf);
        strcpy(buf, c.name);
        EXPECT_EQ(QualifyImageName(buf, c.bufSize), c.result);
        EXPECT_STREQ(buf, c.after);
        for (size_t i = c.bufSize; i < sizeof buf; i++)
            ASSERT_EQ(buf[i], '#') << "byte " << i << " beyond the buffer";
    }
}

TEST(QualifyImageName, UnterminatedBufferIsAnError)
{
    // There is no zero byte within the given size, so the search for the end of the name must stop
    // at the size and must not read on.
    char buf[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(QualifyImageName(buf, sizeof buf), -1);
    // The bytes are compared by count, since they do not form a C string.
    EXPECT_EQ(memcmp(buf, "abcd", 4), 0);
}

TEST(SwapBytes32, ReversesBytes)
{
    EXPECT_EQ(SwapBytes32(0x01020304u), 0x04030201u);
    EXPECT_EQ(SwapBytes32(0x20211123u), 0x23112120u);
    EXPECT_EQ(SwapBytes32(0xff000000u), 0x000000ffu);
    // Swapping twice must give the first value back.
    EXPECT_EQ(SwapBytes32(SwapBytes32(0xdeadbeefu)), 0xdeadbeefu);
}

}  // namespace
