/*
 * Feeds command lines to ParseHeapParams and checks the HeapParams it returns, its text on
 * standard error and the UnlimitedHeap flag. A table of cases runs through one parameterised test,
 * and two separate tests cover the command name and the flag. An option that is not given leaves
 * its field at 0 or -1, a generation count or cache level out of range moves to the nearest bound,
 * and an error gives a null result with a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "heap.h"
#include "runtime-globals.h"

namespace {

// One command line, without its command name, and the expected outcome. When ok is false the
// result is null, so the three numbers are not compared.
struct ParamsCase {
    std::vector<std::string> args;
    bool ok;
    uint64_t allocSzB;
    int numGens;
    int cacheGen;
    std::string message;  // expected on standard error ("" for none)
};

// Too small a size is only a warning: the parse succeeds with 128k, which is 0x20000. A size that
// is no number prints this line as well, but fails.
const char* const TooSmall = "test: Error -- argument for \"@SMLalloc\" option too small; using 128k\n";

// A bare alloc number counts KiB, so 600 gives 600 * 1024, while 1m gives 0x100000. ngens is held
// to 1 to 14 and vmcache to 0 to 14: 20 becomes 14, and -3 becomes 0. Of two ngens options the
// last one wins, and unknown options pass without a message.
const ParamsCase Cases[] = {
    {{}, true, 0, -1, -1, ""},
    {{"@SMLalloc=1m"}, true, 0x100000, -1, -1, ""},
    {{"@SMLalloc=600"}, true, 600 * 1024, -1, -1, ""},
    {{"@SMLalloc=4096m"}, true, uint64_t(4096) << 20, -1, -1, ""},
    {{"@SMLalloc=100k"}, true, 0x20000, -1, -1, TooSmall},
    {{"@SMLalloc=x"}, false, 0, 0, 0, std::string("test: Error -- bad argument for \"@SMLalloc\" option\n") + TooSmall},
    {{"@SMLalloc=99999999999999999999"}, false, 0, 0, 0, std::string("test: Error -- bad argument for \"@SMLalloc\" option\n") + TooSmall},
    {{"@SMLalloc="}, false, 0, 0, 0, "test: Error -- missing argument for \"alloc\" option\n"},
    {{"@SMLngens=3", "@SMLalloc"}, false, 0, 0, 0, "test: Error -- missing argument for \"alloc\" option\n"},
    {{"@SMLngens="}, false, 0, 0, 0, "test: Error -- missing argument for \"ngens\" option\n"},
    {{"@SMLvmcache"}, false, 0, 0, 0, "test: Error -- missing argument for \"vmcache\" option\n"},
    {{"@SMLngens=0"}, true, 0, 1, -1, ""},
    {{"@SMLngens=20"}, true, 0, 14, -1, ""},
    {{"@SMLngens=3", "@SMLngens=7"}, true, 0, 7, -1, ""},
    {{"@SMLvmcache=-3"}, true, 0, -1, 0, ""},
    {{"@SMLvmcache=99"}, true, 0, -1, 14, ""},
    // The edges of the ranges.
    {{"@SMLngens=14"}, true, 0, 14, -1, ""},
    {{"@SMLngens=15"}, true, 0, 14, -1, ""},
    {{"@SMLngens=1"}, true, 0, 1, -1, ""},
    {{"@SMLngens=-1"}, true, 0, 1, -1, ""},
    {{"@SMLvmcache=14"}, true, 0, -1, 14, ""},
    {{"@SMLvmcache=15"}, true, 0, -1, 14, ""},
    {{"@SMLvmcache=0"}, true, 0, -1, 0, ""},
    {{"@SMLvmcache=1"}, true, 0, -1, 1, ""},
    {{"@SMLvmcache=-1"}, true, 0, -1, 0, ""},
    // A number past an int lands on its bound, however many digits it has:
    // 2^32 + 3, 2^70, -(2^32 - 10), -2^70, 2^32 + 1, -(2^32 - 1), 10^100 - 1.
    {{"@SMLngens=4294967299"}, true, 0, 14, -1, ""},
    {{"@SMLngens=1180591620717411303424"}, true, 0, 14, -1, ""},
    {{"@SMLngens=-4294967286"}, true, 0, 1, -1, ""},
    {{"@SMLngens=-1180591620717411303424"}, true, 0, 1, -1, ""},
    {{"@SMLngens=" + std::string(100, '9')}, true, 0, 14, -1, ""},
    {{"@SMLvmcache=4294967297"}, true, 0, -1, 14, ""},
    {{"@SMLvmcache=1180591620717411303424"}, true, 0, -1, 14, ""},
    {{"@SMLvmcache=-4294967295"}, true, 0, -1, 0, ""},
    {{"@SMLvmcache=-1180591620717411303424"}, true, 0, -1, 0, ""},
    {{"@SMLvmcache=-" + std::string(100, '9')}, true, 0, -1, 0, ""},
    // Read as atoi reads: leading white space and a sign, digits up to the
    // first other character; text that is no number counts as 0.
    {{"@SMLngens= \t\n+7"}, true, 0, 7, -1, ""},
    {{"@SMLngens=12gens"}, true, 0, 12, -1, ""},
    {{"@SMLngens= +4294967299x"}, true, 0, 14, -1, ""},
    {{"@SMLngens=0x10"}, true, 0, 1, -1, ""},
    {{"@SMLngens=x"}, true, 0, 1, -1, ""},
    {{"@SMLngens=+ 5"}, true, 0, 1, -1, ""},
    {{"@SMLvmcache=3x"}, true, 0, -1, 3, ""},
    {{"@SMLvmcache=x"}, true, 0, -1, 0, ""},
    {{"@SMLvmcache=-"}, true, 0, -1, 0, ""},
    {{"a", "@SMLboot=x", "@SMLfoo", "b"}, true, 0, -1, -1, ""},
    {{"@SML" + std::string(100, 'a') + "=1"}, true, 0, -1, -1, ""},
    // The first error ends the scan: the second one is not reported.
    {{"@SMLalloc=", "@SMLngens="}, false, 0, 0, 0, "test: Error -- missing argument for \"alloc\" option\n"},
};

class HeapParamsTest : public testing::TestWithParam<ParamsCase> {};

TEST_P(HeapParamsTest, Parses)
{
    const ParamsCase& c = GetParam();
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // argv points into the strings, so words must be complete by now: growing it could move them.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    MLCmdName = "test";

    testing::internal::CaptureStderr();
    HeapParams* p = ParseHeapParams(argv.data());
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, c.message);
    // An unexpected result ends the test here, before p is read.
    ASSERT_EQ(p != nullptr, c.ok);
    if (p == nullptr) return;
    EXPECT_EQ(p->allocSzB, c.allocSzB);
    EXPECT_EQ(p->numGens, c.numGens);
    EXPECT_EQ(p->cacheGen, c.cacheGen);
    // The result belongs to the caller and is released with free.
    free(p);
}

INSTANTIATE_TEST_SUITE_P(Options, HeapParamsTest, testing::ValuesIn(Cases));

// The command name is never read as an option, however it begins.
TEST(HeapParams, CommandNameIsNoOption)
{
    // If they were parsed, the first would print an error, the second would change numGens and the
    // third would set UnlimitedHeap.
    for (std::string cmd : {"@SMLalloc=abc", "@SMLngens=3", "@SMLunlimited-heap"}) {
        char* argv[] = {cmd.data(), nullptr};
        MLCmdName = "test";
        // The flag is global, so an earlier test could have left it set.
        UnlimitedHeap = 0;
        testing::internal::CaptureStderr();
        HeapParams* p = ParseHeapParams(argv);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << cmd;
        ASSERT_NE(p, nullptr) << cmd;
        EXPECT_EQ(p->allocSzB, 0u) << cmd;
        EXPECT_EQ(p->numGens, -1) << cmd;
        EXPECT_EQ(UnlimitedHeap, 0) << cmd;
        free(p);
    }
}

TEST(HeapParams, UnlimitedHeapIgnoresItsArgument)
{
    // Arrays rather than literals, as argv takes pointers to writable characters.
    char prog[] = "prog", opt[] = "@SMLunlimited-heap=no";
    char* argv[] = {prog, opt, nullptr};
    UnlimitedHeap = 0;
    HeapParams* p = ParseHeapParams(argv);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(UnlimitedHeap, 1);
    // Put back so that the flag does not carry over into later tests.
    UnlimitedHeap = 0;
    free(p);
}

}  // namespace
