// The shape of the classes that code generation relies on: factories and
// constructors, the members it fills, enumerations that hold any byte, and
// the stand-ins that take the place of code generation in these tests.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "cfg-test-util.hpp"

namespace {

using cfgtest_util::hexBytes;

static_assert(std::is_same_v<LambdaVar::lvar, long long>);
static_assert(std::is_same_v<CTypes::calling_convention, std::string>);
static_assert(std::is_same_v<CFG::probability, int>);
// every byte that a reader stores is a value of the enumeration
static_assert(std::is_same_v<std::underlying_type_t<CFG::frag_kind>, int>);
static_assert(std::is_same_v<std::underlying_type_t<CFG_Prim::pureop>, int>);
static_assert(std::is_same_v<std::underlying_type_t<CTypes::c_int>, int>);
static_assert(static_cast<int>(CFG::frag_kind::INTERNAL_FRAGMENT) == 4);
static_assert(static_cast<int>(CFG_Prim::fcmpop::F_UEQ) == 14);
// the sum bases with code generation are abstract; C types are not
static_assert(std::is_abstract_v<CFG::stm> && std::is_abstract_v<CFG::exp>);
static_assert(std::is_abstract_v<CFG::ty> && std::is_abstract_v<CFG_Prim::branch>);
static_assert(!std::is_abstract_v<CTypes::c_type>);
static_assert(std::has_virtual_destructor_v<CTypes::c_type>);
static_assert(!std::is_polymorphic_v<CFG::frag> && !std::is_polymorphic_v<CFG_Prim::raw_ty>);

TEST(CfgClasses, FactoriesCopyTheirValues)
{
    std::unique_ptr<CFG::NUM> num(CFG::NUM::make(asdl::integer(-7), 32));
    EXPECT_EQ(num->_tag, 3);
    EXPECT_EQ(num->value, asdl::integer(-7));
    EXPECT_EQ(num->size, 32);

    std::unique_ptr<CFG_Prim::RECORD> rec(CFG_Prim::RECORD::make(asdl::integer(0x102), true));
    EXPECT_EQ(rec->_tag, 2);
    EXPECT_EQ(talvo::cfgtest::show(*rec), "RECORD(desc=258, flag=true)");

    // the caller keeps its vector; the elements pass to the new object
    const std::vector<CFG_Prim::raw_ty*> fields = {
        new CFG_Prim::raw_ty(CFG_Prim::numkind::INT, 64)};
    std::unique_ptr<CFG_Prim::RAW_RECORD> raw(
        CFG_Prim::RAW_RECORD::make(asdl::integer(5), 8, fields));
    EXPECT_EQ(fields.size(), 1u);
    EXPECT_EQ(raw->fields, fields);

    std::unique_ptr<CFG_Prim::RAW_ALLOC> ra(CFG_Prim::RAW_ALLOC::make(std::nullopt, 8, 16));
    EXPECT_FALSE(ra->desc.has_value());
    EXPECT_EQ(talvo::cfgtest::show(*ra), "RAW_ALLOC(desc=NONE, align=8, len=16)");

    const std::vector<CTypes::c_type*> params = {new CTypes::C_PTR()};
    std::unique_ptr<CTypes::c_proto> proto(
        CTypes::c_proto::make("ccall", new CTypes::C_void(), params));
    EXPECT_EQ(talvo::cfgtest::show(*proto), "c_proto(conv=\"ccall\", result=C_void, params=[C_PTR])");
}

TEST(CfgClasses, RccTakesItsFieldsInOrder)
{
    const std::string name = "getpid";
    const std::vector<CFG::exp*> args = {new CFG::VAR(1)};
    const std::vector<CFG::param*> a = {new CFG::param(2, new CFG::TAGt())};
    const std::vector<CFG::param*> b = {};
    std::unique_ptr<CFG::RCC> rcc(
        new CFG::RCC(false, name, CTypes::c_proto::make("", new CTypes::C_void(), {}), args, a, b,
                     new CFG::GOTO(3, {})));
    EXPECT_EQ(rcc->_tag, 11);
    EXPECT_EQ(talvo::cfgtest::show(*rcc),
              "RCC(flag=false, name=\"getpid\", proto=c_proto(conv=\"\", result=C_void, "
              "params=[]), args=[VAR(name=1)], paramsA=[param(name=2, type=TAGt)], "
              "paramsB=[], next=GOTO(label=3, args=[]))");
    EXPECT_EQ(name, "getpid");
}

// The members that code generation fills hold no value after reading.
TEST(CfgClasses, CodeGenerationMembersStartEmpty)
{
    std::unique_ptr<CFG::comp_unit> unit(talvo::cfgtest::readUnit(hexBytes(
        "01 6D 00 01 01 01 02 01 01 00 05 02 00 04 02 00 05 03 00 00")));
    const CFG::cluster& c = *unit->entry;
    EXPECT_EQ(c.function, nullptr);
    ASSERT_EQ(c.frags.size(), 2u);
    for (const CFG::frag* f : c.frags) {
        EXPECT_TRUE(f->entryPhis.empty());
        EXPECT_EQ(f->body->block, nullptr);
    }
    EXPECT_EQ(c.frags[1]->kind, CFG::frag_kind::INTERNAL_FRAGMENT);
}

// Programs linked without the code generator stop if they try to use it.
TEST(CfgClasses, CodeGenerationStandInsStop)
{
    CFG::GOTO jump(2, {});
    EXPECT_DEATH(jump.codegen(nullptr),
                 "\\[cfg\\] no code generator in this program: CFG::GOTO::codegen");
    CFG_Prim::PEQL test;
    EXPECT_DEATH(test.codegen(nullptr, {}),
                 "\\[cfg\\] no code generator in this program: CFG_Prim::PEQL::codegen");
}

} // namespace
