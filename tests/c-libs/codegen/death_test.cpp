// "generate" ends the process on a unit it cannot compile: a pickle the
// reader cannot read, with the reader's "[asdl] " line and status 1; a
// unit the translation refuses through LLVM's fatal-error report, before
// any of LLVM's passes sees its module.  Each unit is pickled before the
// death test, which runs "generate" in a child only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfg-build.hpp"
#include "cfg-programs.hpp"
#include "cfg-shapes.hpp"
#include "codegen-test.h"

namespace {

using namespace talvo::cfgtest;

using CodeGenDeath = CodeGenTest;

TEST_F(CodeGenDeath, AMalformedPickleEndsWithTheReadersLine)
{
    const std::string whole = pickle(*std::unique_ptr<CFG::comp_unit>(sumListUnit()));
    const std::string eof = "^\\[asdl\\] unexpected end of file reading from '<memory>'\n$";
    EXPECT_EXIT(Generate("empty.sml", ""), testing::ExitedWithCode(1), eof);
    EXPECT_EXIT(Generate("cut.sml", whole.substr(0, whole.size() / 2)), testing::ExitedWithCode(1),
                "^\\[asdl\\] ");
}

TEST_F(CodeGenDeath, AUnitTheTranslationRefusesStopsThroughLLVM)
{
    const StdNames n = stdNames(11);
    const std::string unit = pickle(*std::unique_ptr<CFG::comp_unit>(
        makeUnit("refused", makeCluster({stdFunction(1, n, stdReturn(n, new CFG::LABEL(42)))}))));
    EXPECT_EXIT(Generate("refused.sml", unit), testing::ExitedWithCode(1),
                "^LLVM ERROR: label 42 in entry1 names no cluster of the unit\n");
}

// Units on which LLVM's passes used to abort, given the broken module: a
// name bound in one arm of a branch and used in the other, and a compare
// of 8 bits of a word and a byte.  The translation refuses both by name.
TEST_F(CodeGenDeath, UnitsThatWouldBreakLLVMAreRefusedByName)
{
    const StdNames n = stdNames(11);
    auto unitRunning = [&](const char* name, CFG::stm* body) {
        return pickle(*std::unique_ptr<CFG::comp_unit>(
            makeUnit(name, makeCluster({stdFunction(1, n, body, new CFG::TAGt())}))));
    };
    CFG::stm* arms = new CFG::BRANCH(
        new CFG_Prim::CMP(CFG_Prim::cmpop::EQ, true, 64), {var(n.arg), makeNum(1, 64)}, 0,
        new CFG::LET(new CFG::SELECT(0, var(n.closure)), makeParam(30, new CFG::PTRt()), stdReturn(n, var(30))),
        stdReturn(n, var(30)));
    const std::string armsUnit = unitRunning("arms", arms);
    EXPECT_EXIT(Generate("arms.sml", armsUnit), testing::ExitedWithCode(1),
                "^LLVM ERROR: variable 30 is not bound where entry1 uses it\n");
    CFG::stm* bytes = new CFG::BRANCH(new CFG_Prim::CMP(CFG_Prim::cmpop::EQ, true, 8), {var(n.arg), makeNum(1, 8)},
                                      0, stdReturn(n, var(n.closure)), stdReturn(n, var(n.link)));
    const std::string bytesUnit = unitRunning("bytes", bytes);
    EXPECT_EXIT(Generate("bytes.sml", bytesUnit), testing::ExitedWithCode(1),
                "^LLVM ERROR: CMP of 8 bits in entry1: operand 0 is i64, expected i8 or ptr\n");
}

}  // namespace
