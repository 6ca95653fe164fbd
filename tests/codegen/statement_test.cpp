// Statements and expressions at IR level: bindings, calls and throws with
// the extra arguments of each kind, jumps to internal fragments and their
// casts, switches, branches and their weights, the registers at splits,
// collector calls, operators that move the insertion point, literals,
// record fields and labels.  Every module is verified.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Metadata.h"

#include "test-operators.hpp"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;
using Kind = CFG::frag_kind;

// The entry's names and the positions of their arguments: three hardware
// registers, then link 11 (3), closure 12 (4), continuation 13 (5),
// callee-saves 14 to 16 (6 to 8) and argument 17 (9).
const StdNames kN = stdNames(11);
constexpr unsigned kArgOf17 = 9;

// The positions of a THROW's arguments: three registers, two
// placeholders, then its own.
constexpr unsigned kThrowFirstOwn = 5;

using Statements = UnitTest;

// A unit whose entry runs body, entered with the argument's type argTy.
CFG::frag* entry(CFG::stm* body, CFG::ty* argTy = nullptr)
{
    return stdFunction(1, kN, body, argTy);
}

CFG::THROW* returning(CFG::exp* result)
{
    return stdReturn(kN, result);
}

CFG::param* ptrParam(LambdaVar::lvar name)
{
    return makeParam(name, new CFG::PTRt());
}

// A LET of the expression to name 99, then a return of the argument.
CFG::stm* letThenReturn(CFG::exp* e)
{
    return new CFG::LET(e, ptrParam(99), returning(var(kN.arg)));
}

TEST_F(Statements, ALetOfANameBoundAlreadyKeepsTheEarlierValue)
{
    translate({entry(new CFG::LET(var(kN.closure), ptrParam(kN.link), returning(var(kN.link))))});
    expectVerified();
    llvm::Function& f = fn("entry1");
    llvm::CallInst& call = tailCallOf(f.getEntryBlock());
    EXPECT_EQ(call.getArgOperand(kThrowFirstOwn + 4), f.getArg(3));  // the link, not the closure
}

// Every call and throw is a tail call in convention 21 followed by ret;
// a label callee is called directly with its function's type.  A THROW
// passes a continuation's extra arguments (the registers, two undef
// placeholders) whatever the callee's kind; an APPLY those of the callee
// cluster's kind.
TEST_F(Statements, CallsOfLabelsPassTheExtraArgumentsOfTheirKind)
{
    struct Case {
        const char* name;
        std::function<CFG::frag*()> callee;  // labelled 7
        std::function<CFG::stm*()> transfer;
        bool placeholders;
    };
    const StdNames k = stdNames(21);
    auto threePointers = [] {
        std::vector<CFG::param*> ps;
        for (LambdaVar::lvar n : {31, 32, 33}) {
            ps.push_back(ptrParam(n));
        }
        return ps;
    };
    auto throwFive = [] {
        return new CFG::THROW(new CFG::LABEL(7),
                              {var(kN.cont), var(kN.calleeSaves[0]), var(kN.calleeSaves[1]),
                               var(kN.calleeSaves[2]), var(kN.arg)},
                              {});
    };
    auto noEnd = [] { return new CFG::SWITCH(makeNum(0, 32), {}); };
    const Case cases[] = {
        {"ThrowToAFunction", [&] { return stdFunction(7, k, noEnd()); }, throwFive, true},
        {"ThrowToAContinuation", [&] { return stdContinuation(7, k, noEnd()); }, throwFive, true},
        {"ThrowToAKnownFunction",
         [&] { return makeFrag(Kind::KNOWN_FUNCTION, 7, threePointers(), noEnd()); },
         [] { return new CFG::THROW(new CFG::LABEL(7), {var(kN.arg)}, {}); }, true},
        {"ApplyOfAFunction", [&] { return stdFunction(7, k, noEnd()); },
         [] { return stdCall(new CFG::LABEL(7), stdVars(kN)); }, false},
        {"ApplyOfAContinuation", [&] { return stdContinuation(7, k, noEnd()); },
         [] {
             return new CFG::APPLY(new CFG::LABEL(7),
                                   {var(kN.cont), var(kN.calleeSaves[0]), var(kN.calleeSaves[1]),
                                    var(kN.calleeSaves[2]), var(kN.arg)},
                                   {});
         },
         true},
        {"ApplyOfAKnownFunction",
         [&] { return makeFrag(Kind::KNOWN_FUNCTION, 7, threePointers(), noEnd()); },
         [] {
             return new CFG::APPLY(new CFG::LABEL(7), {var(kN.arg), var(kN.link), var(kN.closure)}, {});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        translate({entry(c.transfer())}, {makeCluster({c.callee()})});
        expectVerified();
        llvm::CallInst& call = tailCallOf(fn("entry1").getEntryBlock());
        EXPECT_EQ(call.getCalledOperand(), &fn("fn7"));
        EXPECT_EQ(call.getFunctionType(), fn("fn7").getFunctionType());
        EXPECT_EQ(call.getTailCallKind(), llvm::CallInst::TCK_Tail);
        EXPECT_EQ(call.getCallingConv(), llvm::CallingConv::KVT);
        EXPECT_TRUE(llvm::cast<llvm::ReturnInst>(call.getNextNode())->getReturnValue() == nullptr);
        for (unsigned i = 0; i < call.arg_size(); ++i) {
            const bool undef = llvm::isa<llvm::UndefValue>(call.getArgOperand(i));
            EXPECT_EQ(undef, c.placeholders && (i == 3 || i == 4)) << "argument " << i;
        }
    }
}

// A callee that is not a label is a code address, of the type that the
// argument types give; an argument of another type is cast to it.
TEST_F(Statements, ACallOfACodeAddressTakesTheTypeOfItsArgumentTypes)
{
    translate({entry(stdCall(new CFG::SELECT(0, var(kN.closure)), stdVars(kN), new CFG::TAGt()))});
    expectVerified();
    llvm::Function& f = fn("entry1");
    llvm::CallInst& call = tailCallOf(f.getEntryBlock());
    std::vector<llvm::Type*> tys(6, cx->mlValueType);
    tys.push_back(cx->i64Type);
    EXPECT_EQ(call.getFunctionType(), cx->createFnTy(Kind::STANDARD_FUNCTION, tys));
    auto* callee = llvm::dyn_cast<llvm::LoadInst>(call.getCalledOperand());
    ASSERT_NE(callee, nullptr);
    auto* cast = llvm::dyn_cast<llvm::PtrToIntInst>(call.getArgOperand(kArgOf17));
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->getOperand(0), f.getArg(kArgOf17));
}

// The values of a GOTO reach the target's PHI nodes from the block that
// branches, cast there before the branch where the types differ.
TEST_F(Statements, AGotoCastsItsArgumentsToThePhiTypes)
{
    std::vector<CFG::param*> params = stdContinuationParams(stdNames(21), new CFG::TAGt());
    params.push_back(makeParam(31, new CFG::PTRt()));
    params.push_back(makeParam(32, new CFG::TAGt()));
    CFG::frag* target = makeFrag(Kind::INTERNAL_FRAGMENT, 2, std::move(params), stdReturn(stdNames(21), var(31)));
    CFG::GOTO* jump = new CFG::GOTO(2, {var(kN.cont), var(kN.calleeSaves[0]), var(kN.calleeSaves[1]),
                                        var(kN.calleeSaves[2]), var(kN.arg), var(kN.arg), var(kN.closure)});
    translate({entry(jump, new CFG::TAGt()), target});
    expectVerified();
    llvm::Function& f = fn("entry1");
    llvm::BasicBlock& from = f.getEntryBlock();
    ASSERT_EQ(target->entryPhis.size(), 10u);
    auto incoming = [&](unsigned i) { return target->entryPhis[i]->getIncomingValueForBlock(&from); };
    EXPECT_EQ(incoming(0), f.getArg(0));
    EXPECT_EQ(incoming(2), f.getArg(2));
    EXPECT_EQ(incoming(7), f.getArg(kArgOf17));  // an i64 for an i64
    auto* toPtr = llvm::dyn_cast<llvm::IntToPtrInst>(incoming(8));
    auto* toInt = llvm::dyn_cast<llvm::PtrToIntInst>(incoming(9));
    ASSERT_NE(toPtr, nullptr);
    ASSERT_NE(toInt, nullptr);
    EXPECT_EQ(toPtr->getOperand(0), f.getArg(kArgOf17));
    EXPECT_EQ(toInt->getOperand(0), f.getArg(4));
    for (llvm::Instruction* cast : {static_cast<llvm::Instruction*>(toPtr), static_cast<llvm::Instruction*>(toInt)}) {
        EXPECT_EQ(cast->getParent(), &from);
        EXPECT_TRUE(cast->comesBefore(from.getTerminator()));
    }
    EXPECT_EQ(llvm::cast<llvm::BranchInst>(from.getTerminator())->getSuccessor(0), target->body->block);
}

// The index becomes an i32: cut from a wider integer, zero-extended from
// a narrower one, used as it is when it is one; case i goes to the i-th
// case; anything else to the switch's own "impossible" block.
TEST_F(Statements, ASwitchGoesToItsCasesByAnI32Index)
{
    struct Case {
        const char* name;
        std::function<CFG::ty*()> argTy;
        unsigned castOpcode;  // 0: none
    };
    const Case cases[] = {
        {"Pointer", [] { return new CFG::PTRt(); }, llvm::Instruction::Trunc},
        {"Tagged", [] { return new CFG::TAGt(); }, llvm::Instruction::Trunc},
        {"I32", [] { return new CFG::NUMt(32); }, 0},
        {"I16", [] { return new CFG::NUMt(16); }, llvm::Instruction::ZExt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // the last case is a switch of its own, without cases
        auto* inner = new CFG::SWITCH(makeNum(1, 32), {});
        auto* sw = new CFG::SWITCH(var(kN.arg), {returning(var(kN.link)), returning(var(kN.closure)), inner});
        translate({entry(sw, c.argTy())});
        expectVerified();
        llvm::Function& f = fn("entry1");
        auto* inst = llvm::cast<llvm::SwitchInst>(f.getEntryBlock().getTerminator());
        llvm::Value* index = inst->getCondition();
        EXPECT_EQ(index->getType(), cx->i32Type);
        if (c.castOpcode == 0) {
            EXPECT_EQ(index, f.getArg(kArgOf17));
        } else {
            auto* cast = llvm::dyn_cast<llvm::CastInst>(index);
            ASSERT_NE(cast, nullptr);
            EXPECT_EQ(cast->getOpcode(), c.castOpcode);
        }
        ASSERT_EQ(inst->getNumCases(), 3u);
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(inst->findCaseValue(cx->builder.getInt32(i))->getCaseSuccessor(), sw->cases[i]->block);
        }
        llvm::BasicBlock* impossible = inst->getDefaultDest();
        EXPECT_EQ(impossible->getName(), "impossible");
        EXPECT_EQ(impossible->size(), 1u);
        EXPECT_TRUE(llvm::isa<llvm::UnreachableInst>(impossible->front()));
        // the case without cases: only its own "impossible" default
        auto* empty = llvm::cast<llvm::SwitchInst>(inner->block->getTerminator());
        EXPECT_EQ(empty->getNumCases(), 0u);
        EXPECT_NE(empty->getDefaultDest(), impossible);
        EXPECT_TRUE(empty->getDefaultDest()->getName().starts_with("impossible"));
        EXPECT_TRUE(llvm::isa<llvm::ConstantInt>(empty->getCondition()));
    }
}

// !prof unless the probability is 0: weights p for the true arm and
// 1000 - p for the false arm.
TEST_F(Statements, ABranchCarriesTheWeightsOfItsProbability)
{
    struct Case {
        int prob;
        int weightTrue;  // -1: no !prof
        int weightFalse;
    };
    for (Case c : {Case{0, -1, -1}, Case{1, 1, 999}, Case{250, 250, 750}, Case{1000, 1000, 0}}) {
        SCOPED_TRACE(c.prob);
        auto* b = new CFG::BRANCH(new WordsEqual(), {var(kN.arg), makeNum(1, 64)}, c.prob,
                                  returning(var(kN.link)), returning(var(kN.closure)));
        translate({entry(b)});
        expectVerified();
        auto* br = llvm::cast<llvm::BranchInst>(fn("entry1").getEntryBlock().getTerminator());
        ASSERT_TRUE(br->isConditional());
        EXPECT_EQ(br->getSuccessor(0), b->ifTrue->block);
        EXPECT_EQ(br->getSuccessor(1), b->ifFalse->block);
        llvm::MDNode* prof = br->getMetadata(llvm::LLVMContext::MD_prof);
        if (c.weightTrue < 0) {
            EXPECT_EQ(prof, nullptr);
            continue;
        }
        ASSERT_NE(prof, nullptr);
        ASSERT_EQ(prof->getNumOperands(), 3u);
        EXPECT_EQ(llvm::cast<llvm::MDString>(prof->getOperand(0))->getString(), "branch_weights");
        auto weight = [&](unsigned i) {
            return llvm::mdconst::extract<llvm::ConstantInt>(prof->getOperand(i))->getSExtValue();
        };
        EXPECT_EQ(weight(1), c.weightTrue);
        EXPECT_EQ(weight(2), c.weightFalse);
    }
}

// Every arm of a split starts from the registers at the split: what one
// arm allocates is not seen by the next.
TEST_F(Statements, ArmsStartFromTheRegistersAtTheSplit)
{
    // (the names of one fragment are distinct, its arms' included)
    auto allocating = [](LambdaVar::lvar name) {
        return new CFG::ALLOC(new Record(0x102), {var(kN.arg)}, name, returning(var(name)));
    };
    auto* branch = new CFG::BRANCH(new WordsEqual(), {var(kN.arg), makeNum(1, 64)}, 0, allocating(22),
                                   returning(var(kN.arg)));
    auto* sw = new CFG::SWITCH(var(kN.arg), {allocating(21), branch, returning(var(kN.arg))});
    translate({entry(sw)});
    expectVerified();
    llvm::Value* ap = fn("entry1").getArg(0);
    auto allocPtrAt = [&](CFG::stm* arm) { return tailCallOf(*arm->block).getArgOperand(0); };
    for (CFG::stm* allocated : {sw->cases[0], branch->ifTrue}) {
        auto* moved = llvm::dyn_cast<llvm::GetElementPtrInst>(allocPtrAt(allocated));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->getPointerOperand(), ap);
    }
    EXPECT_EQ(allocPtrAt(branch->ifFalse), ap);
    EXPECT_EQ(allocPtrAt(sw->cases[2]), ap);
}

// Every arm of a split starts from the names bound at the split: a name
// bound in one arm is unbound in the next, which binds it afresh.
TEST_F(Statements, ArmsBindTheirOwnNames)
{
    auto binding = [](int64_t n) {
        return new CFG::LET(makeNum(n, 64), makeParam(30, new CFG::TAGt()), returning(var(30)));
    };
    auto* branch = new CFG::BRANCH(new WordsEqual(), {var(kN.arg), makeNum(1, 64)}, 0, binding(2), binding(3));
    auto* sw = new CFG::SWITCH(var(kN.arg), {binding(1), branch});
    translate({entry(sw)});
    expectVerified();
    auto resultOf = [&](CFG::stm* arm) { return tailCallOf(*arm->block).getArgOperand(kThrowFirstOwn + 4); };
    auto returned = [&](int64_t n) { return llvm::ConstantExpr::getIntToPtr(cx->builder.getInt64(n), cx->ptrType); };
    EXPECT_EQ(resultOf(sw->cases[0]), returned(1));
    EXPECT_EQ(resultOf(branch->ifTrue), returned(2));
    EXPECT_EQ(resultOf(branch->ifFalse), returned(3));
}

// The collector takes the registers and the roots as pointers and gives
// them back: the registers and the new root names take its results.
TEST_F(Statements, ACollectorCallRebindsTheRegistersAndNewRoots)
{
    const StdNames moved = stdNames(21);
    std::vector<CFG::exp*> roots;
    for (LambdaVar::lvar n = kN.link; n <= kN.arg; ++n) {
        roots.push_back(var(n));
    }
    auto* gc = new CFG::CALLGC(roots, {21, 22, 23, 24, 25, 26, 27}, stdReturn(moved, var(moved.arg)));
    translate({entry(gc, new CFG::TAGt())});
    expectVerified();
    llvm::Function& f = fn("entry1");
    llvm::CallInst* collect = nullptr;
    for (llvm::Instruction& i : f.getEntryBlock()) {
        auto* c = llvm::dyn_cast<llvm::CallInst>(&i);
        if (c != nullptr && c->getFunctionType() == cx->gcFnType) {
            collect = c;
        }
    }
    ASSERT_NE(collect, nullptr);
    EXPECT_EQ(collect->getTailCallKind(), llvm::CallInst::TCK_NoTail);
    EXPECT_EQ(collect->getArgOperand(0), f.getArg(0));
    EXPECT_EQ(collect->getArgOperand(2), f.getArg(2));
    for (unsigned i = 3; i < kArgOf17; ++i) {
        EXPECT_EQ(collect->getArgOperand(i), f.getArg(i));
    }
    auto* root = llvm::dyn_cast<llvm::IntToPtrInst>(collect->getArgOperand(kArgOf17));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getOperand(0), f.getArg(kArgOf17));

    auto resultOf = [&](llvm::Value* v) {
        auto* e = llvm::dyn_cast<llvm::ExtractValueInst>(v);
        return e != nullptr && e->getAggregateOperand() == collect ? static_cast<int>(e->getIndices()[0]) : -1;
    };
    llvm::CallInst& ret = tailCallOf(f.getEntryBlock());
    EXPECT_EQ(resultOf(ret.getArgOperand(0)), 0);
    EXPECT_EQ(resultOf(ret.getArgOperand(2)), 2);
    EXPECT_EQ(resultOf(ret.getCalledOperand()), 5);  // the continuation, root 2
    for (unsigned i = kThrowFirstOwn; i < ret.arg_size(); ++i) {
        EXPECT_EQ(resultOf(ret.getArgOperand(i)), static_cast<int>(i));
    }
}

// An operator that ends its block (an overflow test) leaves the chain to
// go on in the block where it leaves the insertion point.
TEST_F(Statements, TheChainGoesOnWhereTheOperatorLeavesIt)
{
    auto* arith = new CFG::ARITH(new AddThenOk(), {var(kN.arg), makeNum(2, 64)}, makeParam(21, new CFG::TAGt()),
                                 new CFG::SETTER(new SetVar(), {var(21)}, returning(var(21))));
    translate({entry(arith)});
    expectVerified();
    llvm::Function& f = fn("entry1");
    ASSERT_EQ(f.size(), 2u);
    llvm::BasicBlock& ok = f.back();
    EXPECT_EQ(ok.getName(), "ok");
    llvm::CallInst& ret = tailCallOf(ok);
    auto* sum = llvm::dyn_cast<llvm::BinaryOperator>(
        llvm::cast<llvm::IntToPtrInst>(ret.getArgOperand(kThrowFirstOwn + 4))->getOperand(0));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->getOpcode(), llvm::Instruction::Add);
    EXPECT_EQ(sum->getParent(), &f.getEntryBlock());
    bool stored = false;
    for (llvm::Instruction& i : ok) {
        stored |= llvm::isa<llvm::StoreInst>(i);
    }
    EXPECT_TRUE(stored);  // the setter, in "ok"
}

// ---------------------------------------------------------------- expressions

// A literal: its 64-bit form (signed when negative), cut to the sized
// integer type of its size.
TEST_F(Statements, LiteralsTakeTheSizedTypeAndTheirLowBits)
{
    struct Case {
        const char* name;
        std::function<CFG::NUM*()> num;
        unsigned bits;
        uint64_t value;  // zero-extended
    };
    const Case cases[] = {
        {"Size8", [] { return makeNum(5, 8); }, 8, 5},
        {"Size1", [] { return makeNum(1, 1); }, 8, 1},
        {"Size7Cut", [] { return makeNum(300, 7); }, 8, 44},
        {"Size24", [] { return makeNum(-1, 24); }, 8, 0xff},
        {"Size16", [] { return makeNum(-2, 16); }, 16, 0xfffe},
        {"NegativeSize32", [] { return makeNum(-5, 32); }, 32, 0xfffffffb},
        {"NegativeCutToSize32", [] { return makeNum(-(int64_t(1) << 40) - 5, 32); }, 32, 0xfffffffb},
        {"Size64", [] { return makeNum(42, 64); }, 64, 42},
        {"Int64Min", [] { return makeNum(INT64_MIN, 64); }, 64, uint64_t(1) << 63},
        {"UInt64Max", [] { return makeNumUnsigned(UINT64_MAX, 64); }, 64, UINT64_MAX},
        {"NegativeZero", [] { return CFG::NUM::make(asdl::integer(true, {}), 64); }, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        translate({entry(letThenReturn(c.num()))});
        expectVerified();
        auto* k = llvm::dyn_cast<llvm::ConstantInt>(bound(99));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getBitWidth(), c.bits);
        EXPECT_EQ(k->getZExtValue(), c.value);
    }
}

// Word i of a record: an inbounds GEP by an i32 index and an invariant
// load of an ML value; operands are generated left to right.
TEST_F(Statements, ASelectIsAnInvariantLoadOfAWord)
{
    auto select = [](int i) { return new CFG::SELECT(i, var(kN.closure)); };
    translate({entry(letThenReturn(new CFG::PURE(new Add(), {select(2), new CFG::SELECT(-1, select(1))})))});
    expectVerified();
    std::vector<llvm::LoadInst*> loads;
    for (llvm::Instruction& i : fn("entry1").getEntryBlock()) {
        if (auto* l = llvm::dyn_cast<llvm::LoadInst>(&i)) {
            loads.push_back(l);
        }
    }
    ASSERT_EQ(loads.size(), 3u);
    const int indices[] = {2, 1, -1};
    for (std::size_t n = 0; n < 3; ++n) {
        llvm::LoadInst* l = loads[n];
        EXPECT_EQ(l->getType(), cx->mlValueType);
        EXPECT_EQ(l->getAlign().value(), 8u);
        llvm::MDNode* inv = l->getMetadata(llvm::LLVMContext::MD_invariant_load);
        ASSERT_NE(inv, nullptr);
        EXPECT_EQ(inv->getNumOperands(), 0u);
        auto* gep = llvm::cast<llvm::GetElementPtrInst>(l->getPointerOperand());
        EXPECT_TRUE(gep->isInBounds());
        EXPECT_EQ(gep->getSourceElementType(), cx->mlValueType);
        auto* index = llvm::cast<llvm::ConstantInt>(gep->getOperand(1));
        EXPECT_EQ(index->getType(), cx->i32Type);
        EXPECT_EQ(index->getSExtValue(), indices[n]);
    }
    EXPECT_EQ(loads[2]->getPointerOperand()->stripInBoundsOffsets(), loads[1]);
}

} // namespace
