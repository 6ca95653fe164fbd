// "CodeGen": its table, the targets it lists, and the one context that the
// first "generate" or "setTarget" makes and "setTarget" keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfg-programs.hpp"
#include "codegen-test.h"
#include "codegen/codegen.h"
#include "context-probe.h"
#include "ml-values.h"

namespace {

using CodeGenLib = CodeGenTest;

TEST_F(CodeGenLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(CodeGen_Library, {
        {"generate", _ml_CodeGen_generate},
        {"listTargets", _ml_CodeGen_listTargets},
        {"setTarget", _ml_CodeGen_setTarget},
    }));
}

TEST_F(CodeGenLib, ListTargetsGivesTheOneTarget)
{
    std::vector<std::string> names;
    for (MLValue s : GetList(Call("listTargets", MLUnit))) names.push_back(GetString(s));
    EXPECT_EQ(names, std::vector<std::string>{"x86_64"});
}

TEST_F(CodeGenLib, TheFirstGenerateMakesTheContextAndTheSecondKeepsIt)
{
    ASSERT_EQ(gContext, nullptr);
    Generate("first.sml", talvo::cfgtest::identityUnit());
    talvo::cfgcg::Context* first = gContext;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ContextIsNative());
    EXPECT_TRUE(NativeTargetReady());
    Generate("second.sml", talvo::cfgtest::identityUnit());
    EXPECT_EQ(gContext, first);
}

// NONE and "x86_64" name the target in place; a name in other letter
// case, or of any other target, is refused and changes nothing.
TEST_F(CodeGenLib, SetTargetKeepsTheContextOrRefuses)
{
    ASSERT_EQ(gContext, nullptr);
    EXPECT_EQ(Call("setTarget", MLNone), MLFalse);
    talvo::cfgcg::Context* made = gContext;
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(ContextIsNative());
    EXPECT_TRUE(NativeTargetReady());

    const struct {
        const char* name;  // null: NONE
        MLValue result;
    } cases[] = {
        {nullptr, MLFalse}, {"x86_64", MLFalse}, {"X86_64", MLTrue}, {"aarch64", MLTrue}, {"", MLTrue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "NONE");
        MLValue arg = c.name != nullptr ? Tup({Str(c.name)}) : MLNone;
        EXPECT_EQ(Call("setTarget", arg), c.result);
        EXPECT_EQ(gContext, made);
    }
    Generate("after.sml", talvo::cfgtest::identityUnit());
    EXPECT_EQ(gContext, made);
}

TEST_F(CodeGenLib, SetTargetByNameBeforeAnyGenerateMakesTheContext)
{
    ASSERT_EQ(gContext, nullptr);
    EXPECT_EQ(Call("setTarget", Tup({Str("X86_64")})), MLTrue);
    EXPECT_EQ(gContext, nullptr);
    EXPECT_EQ(Call("setTarget", Tup({Str("x86_64")})), MLFalse);
    EXPECT_NE(gContext, nullptr);
}

}  // namespace
