// Failures after a good command line: each is one "[FATAL ERROR] " line on
// stderr and status 1.
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run-imagebind.h"
#include "unprivileged.h"

namespace {

struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
    std::string notWritten;  // output that must not exist afterwards
};

const ErrorCase kErrorCases[] = {
    // A heap file that cannot be read is an error, not an empty image.
    {{"missing"}, "[FATAL ERROR] unable to read heap file 'missing'\n", "missing.o"},
    {{"-emit-llvm", "sub/missing.heap"},
     "[FATAL ERROR] unable to read heap file 'sub/missing.heap'\n", "sub/missing.ll"},
    {{"sub"}, "[FATAL ERROR] unable to read heap file 'sub'\n", "sub.o"},
    // An output file that cannot be opened, for each kind.
    {{"-o", "nodir/x.o", "h"}, "[FATAL ERROR] unable to open output file 'nodir/x.o'\n", ""},
    {{"-S", "-o", "nodir/x.s", "h"}, "[FATAL ERROR] unable to open output file 'nodir/x.s'\n", ""},
    {{"-emit-llvm", "-o", "nodir/x.ll", "h"},
     "[FATAL ERROR] unable to open output file 'nodir/x.ll'\n", ""},
    {{"-o", "sub", "h"}, "[FATAL ERROR] unable to open output file 'sub'\n", ""},
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << CommandText(c.args);
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, FatalLineAndStatus1)
{
    const ErrorCase& c = GetParam();
    std::string dir = ScratchDir();
    std::filesystem::create_directories(dir + "/sub");
    WriteFile(dir + "/h", "0123456789");
    Outcome o = RunImagebind(c.args, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.message);
    if (!c.notWritten.empty()) {
        EXPECT_FALSE(Exists(dir + "/" + c.notWritten));
    }
    EXPECT_FALSE(Exists(dir + "/nodir"));
}

INSTANTIATE_TEST_SUITE_P(Table, Errors, testing::ValuesIn(kErrorCases));

TEST(Errors, UnreadableHeapFile)
{
    std::string dir = ScratchDir();
    std::string heap = dir + "/locked";
    WriteFile(heap, "0123456789");
    ASSERT_EQ(chmod(heap.c_str(), 0), 0);
    GiveToUnprivilegedUser(dir);
    GiveToUnprivilegedUser(heap);
    RunUnprivileged([&] {
        Outcome o = RunImagebind({"locked"}, dir);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "[FATAL ERROR] unable to read heap file 'locked'\n");
        EXPECT_FALSE(Exists(dir + "/locked.o"));
    }, {TALVO_IMAGEBIND_PATH});
}

}  // namespace
