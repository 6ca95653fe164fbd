// The base-pointer paths, which x86_64 never takes: a copy of its row that
// cannot address code PC-relatively, as a target without PC-relative
// addressing would have it.

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalAlias.h"
#include "llvm/IR/Instructions.h"

#include "context-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using talvo::cfgcg::TargetInfo;
using Kind = CFG::frag_kind;

const TargetInfo* basePointerRow()
{
    static const TargetInfo row = [] {
        TargetInfo r = talvo::cfgcg::X86_64Info;
        r.pcRelative = false;
        return r;
    }();
    return &row;
}

class BasePointer : public ContextTest {
protected:
    BasePointer() : ContextTest(basePointerRow()) {}

    // The value the base pointer was made from: its ptrtoint operand.
    llvm::Value* baseSource() const
    {
        llvm::Value* b = cx->regState.basePtrVal;
        auto* p = llvm::dyn_cast_or_null<llvm::PtrToIntInst>(b);
        return p != nullptr ? p->getOperand(0) : b;
    }
};

// Where each kind of entry finds the base pointer and its parameters.
TEST_F(BasePointer, EntryOfEachKind)
{
    EXPECT_TRUE(cx->regInfo.useBasePointer);
    struct Case {
        Kind kind;
        unsigned baseAt;   // the argument carrying the base pointer
        unsigned paramAt;  // the first parameter
        unsigned extra;    // extra leading parameters
    };
    LambdaVar::lvar label = 1;
    for (Case c : {Case{Kind::STANDARD_FUNCTION, 3, 3, 3}, Case{Kind::STANDARD_CONTINUATION, 5, 5, 5},
                   Case{Kind::KNOWN_FUNCTION, 3, 4, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        enter(cluster({frag(c.kind, label++, {5})}, /*needsBasePtr=*/true));
        EXPECT_EQ(cx->curFn->arg_size(), c.extra + 1);
        EXPECT_EQ(baseSource(), arg(c.baseAt));
        EXPECT_EQ(cx->regState.basePtrVal->getType(), cx->wordIntType);
        EXPECT_EQ(cx->varMap.at(5), arg(c.paramAt));
        returnToSelf();
    }
    // Without the cluster's attribute there is no base pointer.
    cx->regState.basePtrVal = nullptr;
    enter(cluster({frag(Kind::KNOWN_FUNCTION, label++, {5})}, /*needsBasePtr=*/false));
    EXPECT_EQ(cx->curFn->arg_size(), 4u);
    EXPECT_EQ(cx->regState.basePtrVal, nullptr);
    EXPECT_EQ(cx->varMap.at(5), arg(3));
    returnToSelf();
    expectVerified();
}

// A known function passes its base pointer to its internal fragment and to
// the functions it calls, and makes labels from it.
TEST_F(BasePointer, InternalFragmentsCallsAndLabels)
{
    CFG::cluster* other = cluster({frag(Kind::STANDARD_FUNCTION, 9)});
    initCluster(*cx, other, false);
    CFG::cluster* c = cluster({frag(Kind::KNOWN_FUNCTION, 1, {5}), frag(Kind::INTERNAL_FRAGMENT, 2, {6})},
                              /*needsBasePtr=*/true);
    enter(c);
    llvm::Value* base = cx->regState.basePtrVal;
    EXPECT_EQ(base, arg(3));

    llvm::Value* label = cx->evalLabel(other->function);
    auto* toPtr = llvm::dyn_cast<llvm::IntToPtrInst>(label);
    ASSERT_NE(toPtr, nullptr);
    auto* add = llvm::cast<llvm::BinaryOperator>(toPtr->getOperand(0));
    EXPECT_EQ(add->getOpcode(), llvm::Instruction::Add);
    EXPECT_EQ(add->getOperand(0), base);
    auto* diff = llvm::cast<llvm::GlobalAlias>(llvm::cast<llvm::ConstantExpr>(add->getOperand(1))->getOperand(0));
    EXPECT_EQ(diff->getName(), "fn9_sub_entry1");

    std::vector<llvm::Value*> known = cx->createArgs(Kind::KNOWN_FUNCTION, 1);
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known[3], base);

    gotoFrag(*cx, 2, {label});
    beginFragCode(*cx, c, 1);
    const std::vector<llvm::PHINode*>& phis = c->frags[1]->entryPhis;
    ASSERT_EQ(phis.size(), 5u);
    EXPECT_EQ(phis[3]->getType(), cx->wordIntType);
    EXPECT_EQ(phis[3]->getIncomingValue(0), base);
    EXPECT_EQ(cx->regState.basePtrVal, phis[3]);
    EXPECT_EQ(cx->varMap.at(6), phis[4]);
    tailCall(*cx, cx->varMap.at(6), other->function->getFunctionType(),
             stdArgs(*cx, Kind::STANDARD_FUNCTION, {}));

    cx->beginCluster(other, other->function);
    cx->builder.SetInsertPoint(llvm::BasicBlock::Create(*cx, "", other->function));
    cx->builder.CreateRetVoid();
    expectVerified();
}

} // namespace
