// The LLVM IR text output: a module "heap-image" for the host holding one
// constant of an unnamed structure type.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "run-imagebind.h"

namespace {

struct IRCase {
    std::string contents;
    std::string type;    // the structure type's line
    std::string global;  // the global's line
};

// The first word is 2n+1, where n is the size rounded up to a multiple of 8: 13 bytes give n = 16
// and the word 33, with three zero bytes of padding; 8 bytes need none and give 17; an empty file
// gives 1.
const IRCase kIRCases[] = {
    {"", "%0 = type { i64, [0 x i8] }",
     "@talvo_heap_image = constant %0 { i64 1, [0 x i8] zeroinitializer }"},
    {"abcdefgh", "%0 = type { i64, [8 x i8] }",
     "@talvo_heap_image = constant %0 { i64 17, [8 x i8] c\"abcdefgh\" }"},
    {"hello, image!", "%0 = type { i64, [16 x i8] }",
     "@talvo_heap_image = constant %0 { i64 33, [16 x i8] c\"hello, image!\\00\\00\\00\" }"},
};

// Only the size is printed, which is enough to tell the cases apart.
void PrintTo(const IRCase& c, std::ostream* os)
{
    *os << c.contents.size() << " bytes";
}

class IROutput : public testing::TestWithParam<IRCase> {};

TEST_P(IROutput, ModuleHeapImageWithOneConstant)
{
    const IRCase& c = GetParam();
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", c.contents);
    Outcome o = RunImagebind({"-emit-llvm", "h"}, dir);
    // The checks below read h.ll, so a failed run stops here.
    ASSERT_EQ(o.status, 0) << o.err;
    std::string text = ReadFile(dir + "/h.ll");
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("; ModuleID = 'heap-image'\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nsource_filename = \"heap-image\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntarget triple = \"x86_64-"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntarget datalayout = \"e-m:e-"), std::string::npos) << text;
    // The newlines on both sides make this match a whole line, so anything added to the type or
    // the global fails the test.
    EXPECT_NE(text.find("\n" + c.type + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + c.global + "\n"), std::string::npos) << text;
    // A function body would begin with this word, so the module holds data alone.
    EXPECT_EQ(text.find("define"), std::string::npos) << text;

    // The text is valid IR.
    Outcome as = RunProgram(TALVO_LLVM_BIN "/llvm-as", {"h.ll", "-o", "h.bc"}, dir);
    EXPECT_EQ(as.status, 0) << as.err;
}

INSTANTIATE_TEST_SUITE_P(Images, IROutput, testing::ValuesIn(kIRCases));

}  // namespace
