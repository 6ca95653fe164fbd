// imagebind's command line as a process: exit status, help text, and which
// output file appears in which form.
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run-imagebind.h"

namespace {

enum class Form { None, Obj, Asm, IR };

struct Case {
    std::vector<std::string> args;
    int status;
    bool help;           // stderr holds the help text (else it is empty)
    std::string output;  // the one file written, if any
    Form form;
    std::string refusal = "";  // the line before the help text, if any
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << CommandText(c.args);
}

// Heap files that exist in each case's directory; everything else that is
// there afterwards was written by imagebind.
const std::vector<std::string> kHeapFiles = {"h", "x", "a", "b", "prog.amd64-darwin",
                                             "a.b/heap", "a.b/c.d.e"};

const Case kCases[] = {
    // Help and usage errors write nothing; a usage error names the argument
    // it refuses, but for no arguments at all.
    {{}, 1, true, "", Form::None},
    {{"-h"}, 0, true, "", Form::None},
    {{"x", "-h"}, 0, true, "", Form::None},
    {{"-h", "-x"}, 0, true, "", Form::None},
    {{"-x", "-h"}, 1, true, "", Form::None, "imagebind: unknown option '-x'\n"},
    {{"-"}, 1, true, "", Form::None, "imagebind: unknown option '-'\n"},
    {{"-emit", "x"}, 1, true, "", Form::None, "imagebind: unknown option '-emit'\n"},
    {{"-s", "x"}, 1, true, "", Form::None, "imagebind: unknown option '-s'\n"},
    {{"-o"}, 1, true, "", Form::None, "imagebind: '-o' needs an output file name\n"},
    {{"x", "-o"}, 1, true, "", Form::None, "imagebind: '-o' needs an output file name\n"},
    {{"-o", "-S", "x"}, 1, true, "", Form::None,
     "imagebind: '-o' needs an output file name, not '-S'\n"},
    {{"a", "b"}, 1, true, "", Form::None, "imagebind: two heap files, 'a' and 'b'\n"},
    {{"h", ""}, 1, true, "", Form::None, "imagebind: two heap files, 'h' and ''\n"},
    {{""}, 1, true, "", Form::None, "imagebind: no heap file\n"},
    {{"-S"}, 1, true, "", Form::None, "imagebind: no heap file\n"},
    {{"-o", "out.o"}, 1, true, "", Form::None, "imagebind: no heap file\n"},
    // Output kinds: the last of "-S" and "-emit-llvm" wins.
    {{"h"}, 0, false, "h.o", Form::Obj},
    {{"-S", "h"}, 0, false, "h.s", Form::Asm},
    {{"-emit-llvm", "h"}, 0, false, "h.ll", Form::IR},
    {{"-S", "-emit-llvm", "h"}, 0, false, "h.ll", Form::IR},
    {{"-emit-llvm", "-S", "h"}, 0, false, "h.s", Form::Asm},
    {{"h", "-S"}, 0, false, "h.s", Form::Asm},
    // Output names: the last "-o" wins, an empty one counts as none.
    {{"-o", "o1", "-o", "o2", "h"}, 0, false, "o2", Form::Obj},
    {{"-o", "", "h"}, 0, false, "h.o", Form::Obj},
    {{"-o", "o1", "-o", "", "h"}, 0, false, "h.o", Form::Obj},
    {{"-S", "-o", "out.obj", "h"}, 0, false, "out.obj", Form::Asm},
    {{"h", "-o", "a.b/out"}, 0, false, "a.b/out", Form::Obj},
    // An empty argument names no heap file, so a later one may.
    {{"", "h"}, 0, false, "h.o", Form::Obj},
    // The default name cuts at the last "." of the last path component.
    {{"prog.amd64-darwin"}, 0, false, "prog.o", Form::Obj},
    {{"-emit-llvm", "prog.amd64-darwin"}, 0, false, "prog.ll", Form::IR},
    {{"a.b/heap"}, 0, false, "a.b/heap.o", Form::Obj},
    {{"-S", "a.b/c.d.e"}, 0, false, "a.b/c.d.s", Form::Asm},
};

Form FormOf(const std::string& bytes)
{
    if (bytes.rfind("\x7f" "ELF", 0) == 0)
        return Form::Obj;
    if (bytes.rfind("; ModuleID = ", 0) == 0)
        return Form::IR;
    if (bytes.find("talvo_heap_image:") != std::string::npos)
        return Form::Asm;
    return Form::None;
}

std::set<std::string> FilesBelow(const std::string& dir)
{
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files.insert(std::filesystem::relative(e.path(), dir).string());
    return files;
}

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, StatusHelpAndOutput)
{
    const Case& c = GetParam();
    std::string dir = ScratchDir();
    std::filesystem::create_directories(dir + "/a.b");
    for (const std::string& f : kHeapFiles)
        WriteFile(dir + "/" + f, "image:" + f);

    Outcome o = RunImagebind(c.args, dir);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.refusal + (c.help ? kHelpText : ""));

    std::set<std::string> written = FilesBelow(dir);
    for (const std::string& f : kHeapFiles)
        written.erase(f);
    std::set<std::string> expected;
    if (!c.output.empty())
        expected.insert(c.output);
    EXPECT_EQ(written, expected);
    if (!c.output.empty()) {
        EXPECT_EQ(FormOf(ReadFile(dir + "/" + c.output)), c.form);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCases));

}  // namespace
