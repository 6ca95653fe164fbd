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
    // An output file that cannot be opened, for each kind, and why.
    {{"-o", "nodir/x.o", "h"},
     "[FATAL ERROR] unable to open output file 'nodir/x.o': No such file or directory\n", ""},
    {{"-S", "-o", "nodir/x.s", "h"},
     "[FATAL ERROR] unable to open output file 'nodir/x.s': No such file or directory\n", ""},
    {{"-emit-llvm", "-o", "nodir/x.ll", "h"},
     "[FATAL ERROR] unable to open output file 'nodir/x.ll': No such file or directory\n", ""},
    {{"-o", "sub", "h"}, "[FATAL ERROR] unable to open output file 'sub': Is a directory\n", ""},
    {{"-o", "loop", "h"},
     "[FATAL ERROR] unable to open output file 'loop': Too many levels of symbolic links\n", ""},
    {{"-o", "h/x.o", "h"}, "[FATAL ERROR] unable to open output file 'h/x.o': Not a directory\n",
     ""},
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
    std::filesystem::create_symlink("loop", dir + "/loop");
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
    RunUnprivileged(dir, [&] {
        Outcome o = RunImagebind({"locked"}, "");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "[FATAL ERROR] unable to read heap file 'locked'\n");
        EXPECT_FALSE(Exists("locked.o"));
    }, {TALVO_IMAGEBIND_PATH});
}

// --- An output that is the heap file ------------------------------------

struct SameFileCase {
    std::vector<std::string> args;
    std::string redirect;  // of imagebind's standard output, if any, as sh writes it
    std::string message;
};

// Each runs in a directory with the images a.img and x.o, a symbolic link
// sym and a hard link hard to a.img, and a folder sub.
const SameFileCase kSameFileCases[] = {
    {{"-o", "a.img", "a.img"}, "", "output file 'a.img' is the heap file 'a.img'"},
    {{"x.o"}, "", "output file 'x.o' is the heap file 'x.o'"},
    {{"-emit-llvm", "-o", "./a.img", "sub/../a.img"}, "",
     "output file './a.img' is the heap file 'sub/../a.img'"},
    {{"-o", "sym", "a.img"}, "", "output file 'sym' is the heap file 'a.img'"},
    {{"-S", "-o", "a.img", "sym"}, "", "output file 'a.img' is the heap file 'sym'"},
    {{"-o", "hard", "a.img"}, "", "output file 'hard' is the heap file 'a.img'"},
    {{"-o", "/dev/stdout", "a.img"}, ">>a.img",
     "output file '/dev/stdout' is the heap file 'a.img'"},
};

void PrintTo(const SameFileCase& c, std::ostream* os)
{
    *os << CommandText(c.args) << " " << c.redirect;
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class OutputIsHeapFile : public testing::TestWithParam<SameFileCase> {};

// Refused before anything is written: the image stays the same file with
// the same bytes, and nothing is added beside it.
TEST_P(OutputIsHeapFile, IsRefusedAndTheImageKept)
{
    const SameFileCase& c = GetParam();
    std::string dir = ScratchDir();
    std::string image = TestBytes(4096, 3);
    WriteFile(dir + "/a.img", image);
    WriteFile(dir + "/x.o", image);
    std::filesystem::create_symlink("a.img", dir + "/sym");
    std::filesystem::create_hard_link(dir + "/a.img", dir + "/hard");
    std::filesystem::create_directories(dir + "/sub");
    ino_t before = Inode(dir + "/a.img");

    std::vector<std::string> sh{"-c", "exec \"$0\" \"$@\" " + c.redirect, TALVO_IMAGEBIND_PATH};
    sh.insert(sh.end(), c.args.begin(), c.args.end());
    Outcome o = RunProgram("/bin/sh", sh, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "[FATAL ERROR] " + c.message + "\n");
    EXPECT_EQ(Inode(dir + "/a.img"), before);
    EXPECT_TRUE(ReadFile(dir + "/a.img") == image) << "a.img was written";
    EXPECT_TRUE(ReadFile(dir + "/x.o") == image) << "x.o was written";
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a.img", "hard", "sub", "sym", "x.o"}));
}

INSTANTIATE_TEST_SUITE_P(Table, OutputIsHeapFile, testing::ValuesIn(kSameFileCases));

}  // namespace
