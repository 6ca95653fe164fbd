// The module driver at IR level: the functions a unit becomes, their
// names, order and linkage; clusters and labels; the blocks of a cluster
// in pre-order; the entry PHI nodes of internal fragments; the LLVM types
// of CFG types.  Every module is verified.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalAlias.h"
#include "llvm/IR/Instructions.h"

#include "cfg-codegen.hpp"
#include "test-operators.hpp"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;
using Kind = CFG::frag_kind;

// The entry's names: link 11, closure 12, continuation 13, callee-saves 14
// to 16, argument 17.
const StdNames kN = stdNames(11);

CFG::THROW* returnArg()
{
    return stdReturn(kN, var(kN.arg));
}

// An internal fragment entered with the continuation's five values under
// the names of n, which returns n.arg.
CFG::frag* internalReturn(LambdaVar::lvar label, const StdNames& n)
{
    return makeFrag(Kind::INTERNAL_FRAGMENT, label, stdContinuationParams(n), stdReturn(n, var(n.arg)));
}

// A GOTO to such a fragment with kN's continuation and callee-saves and
// the value.
CFG::GOTO* gotoReturn(LambdaVar::lvar label, CFG::exp* value)
{
    return new CFG::GOTO(label, {var(kN.cont), var(kN.calleeSaves[0]), var(kN.calleeSaves[1]),
                                 var(kN.calleeSaves[2]), value});
}

// The functions the unit defines, in module order (declarations of
// intrinsics left out).
std::vector<const llvm::Function*> definitions(const llvm::Module& m)
{
    std::vector<const llvm::Function*> fns;
    for (const llvm::Function& f : m) {
        if (!f.isDeclaration()) {
            fns.push_back(&f);
        }
    }
    return fns;
}

int phiCount(const llvm::Function& f)
{
    int n = 0;
    for (const llvm::BasicBlock& b : f) {
        n += static_cast<int>(std::distance(b.phis().begin(), b.phis().end()));
    }
    return n;
}

TEST_F(UnitTest, AUnitOfOneClusterIsOneExternalFunction)
{
    translate({stdFunction(12, kN, returnArg())});
    expectVerified();
    EXPECT_EQ(cx->module->getName(), "m");
    ASSERT_EQ(definitions(*cx->module).size(), 1u);
    const llvm::Function& f = *definitions(*cx->module)[0];
    EXPECT_EQ(f.getName(), "entry12");
    EXPECT_EQ(f.getLinkage(), llvm::GlobalValue::ExternalLinkage);
    EXPECT_EQ(f.getCallingConv(), llvm::CallingConv::KVT);
    EXPECT_TRUE(f.hasFnAttribute(llvm::Attribute::NoUnwind));
    EXPECT_EQ(f.arg_size(), 10u);
    EXPECT_EQ(&f.getEntryBlock(), unit->entry->frags[0]->body->block);
    // one fragment: no entry PHI nodes
    EXPECT_EQ(phiCount(f), 0);
}

// The entry cluster first, then the others in order; only the entry is
// public; a label keeps its sign in the name.
TEST_F(UnitTest, FunctionsStandInClusterOrder)
{
    const StdNames k = stdNames(21);
    translate(makeUnit("unit", makeCluster({stdFunction(12, kN, returnArg())}),
                       {makeCluster({stdFunction(-3, kN, returnArg())}),
                        makeCluster({stdContinuation(7, k, stdReturn(k, var(k.arg)))}),
                        makeCluster({makeFrag(Kind::KNOWN_FUNCTION, 0, {}, new CFG::SWITCH(makeNum(0, 32), {}))})}));
    expectVerified();
    struct Expected {
        const char* name;
        llvm::GlobalValue::LinkageTypes linkage;
        unsigned params;
    };
    const Expected expected[] = {{"entry12", llvm::GlobalValue::ExternalLinkage, 10},
                                 {"fn-3", llvm::GlobalValue::PrivateLinkage, 10},
                                 {"fn7", llvm::GlobalValue::PrivateLinkage, 10},
                                 {"fn0", llvm::GlobalValue::PrivateLinkage, 3}};
    const std::vector<const llvm::Function*> fns = definitions(*cx->module);
    ASSERT_EQ(fns.size(), std::size(expected));
    const Expected* e = expected;
    for (const llvm::Function* f : fns) {
        EXPECT_EQ(f->getName(), e->name);
        EXPECT_EQ(f->getLinkage(), e->linkage) << e->name;
        EXPECT_EQ(f->arg_size(), e->params) << e->name;
        EXPECT_EQ(f->getCallingConv(), llvm::CallingConv::KVT) << e->name;
        ++e;
    }
    EXPECT_EQ(unit->fns[0]->function, &fn("fn-3"));
}

// Two clusters under one label: the first stays registered, and a call of
// the label and the label's value both refer to it.
TEST_F(UnitTest, ALabelSharedByTwoClustersNamesTheFirst)
{
    CFG::stm* body = new CFG::LET(new CFG::LABEL(7), makeParam(21, new CFG::PTRt()),
                                  stdCall(new CFG::LABEL(7), stdVars(kN)));
    CFG::cluster* first = makeCluster({stdFunction(7, kN, returnArg())});
    CFG::cluster* second = makeCluster({makeFrag(Kind::KNOWN_FUNCTION, 7, {}, new CFG::SWITCH(makeNum(0, 32), {}))});
    translate({stdFunction(1, kN, body)}, {first, second});
    expectVerified();
    EXPECT_EQ(cx->clusterMap.at(7), first);
    EXPECT_NE(second->function, first->function);
    llvm::CallInst& call = tailCallOf(fn("entry1").getEntryBlock());
    EXPECT_EQ(call.getCalledOperand(), first->function);
    llvm::GlobalAlias* alias = cx->module->getNamedAlias("fn7_alias");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->getAliaseeObject(), first->function);
    EXPECT_EQ(cx->module->alias_size(), 1u);
}

// Block order: fragment by fragment, each statement tree in pre-order (a
// split's block before its arms', the true arm before the false); the
// blocks made while generating ("impossible", "ok") after them, in the
// order they are made.
TEST_F(UnitTest, BlocksStandInPreOrder)
{
    auto* trueArm = returnArg();
    auto* falseArm = stdReturn(kN, var(kN.closure));
    auto* branch = new CFG::BRANCH(new WordsEqual(), {var(kN.arg), makeNum(1, 64)}, 0, trueArm, falseArm);
    auto* arith = new CFG::ARITH(new AddThenOk(), {var(kN.arg), makeNum(2, 64)},
                                 makeParam(21, new CFG::TAGt()), gotoReturn(2, var(21)));
    auto* let = new CFG::LET(var(kN.arg), makeParam(22, new CFG::PTRt()), arith);
    auto* sw = new CFG::SWITCH(var(kN.arg), {branch, let});
    const StdNames k = stdNames(31);
    translate({stdFunction(1, kN, sw), internalReturn(2, k)});
    expectVerified();

    std::vector<const llvm::BasicBlock*> blocks;
    for (const llvm::BasicBlock& b : fn("entry1")) {
        blocks.push_back(&b);
    }
    ASSERT_EQ(blocks.size(), 8u);
    const CFG::frag* internal = unit->entry->frags[1];
    const std::vector<const llvm::BasicBlock*> inited = {sw->block, branch->block, trueArm->block,
                                                         falseArm->block, let->block, internal->body->block};
    EXPECT_EQ(std::vector<const llvm::BasicBlock*>(blocks.begin(), blocks.begin() + 6), inited);
    EXPECT_EQ(blocks[6]->getName(), "impossible");
    EXPECT_EQ(blocks[7]->getName(), "ok");
    // the chain after a split's arm goes on in the arm's block
    EXPECT_EQ(arith->block, nullptr);
    EXPECT_EQ(arith->next->block, nullptr);
}

// An internal fragment's PHI nodes: one per hardware register, then one
// per parameter of the parameter's type, each fed from every GOTO.
TEST_F(UnitTest, InternalFragmentsHaveOnePhiPerEntryValue)
{
    std::vector<CFG::param*> params;
    params.push_back(makeParam(41, new CFG::PTRt()));
    params.push_back(makeParam(42, new CFG::NUMt(32)));
    params.push_back(makeParam(43, new CFG::TAGt()));
    params.push_back(makeParam(44, new CFG::FLTt(64)));
    CFG::frag* withParams = makeFrag(Kind::INTERNAL_FRAGMENT, 3, std::move(params),
                                     new CFG::GOTO(2, {}));
    // a fragment that ends without naming anything: a switch without cases
    CFG::frag* without = makeFrag(Kind::INTERNAL_FRAGMENT, 2, {}, new CFG::SWITCH(makeNum(0, 32), {}));
    translate({stdFunction(1, kN, new CFG::SWITCH(var(kN.arg), {new CFG::GOTO(2, {}), new CFG::GOTO(2, {})})),
               without, withParams});
    expectVerified();
    ASSERT_EQ(without->entryPhis.size(), 3u);
    for (llvm::PHINode* phi : without->entryPhis) {
        EXPECT_EQ(phi->getType(), cx->ptrType);
        EXPECT_EQ(phi->getNumIncomingValues(), 3u);  // two cases and fragment 3
        EXPECT_EQ(phi->getParent(), without->body->block);
    }
    std::vector<llvm::Type*> types;
    for (llvm::PHINode* phi : withParams->entryPhis) {
        types.push_back(phi->getType());
        EXPECT_EQ(phi->getNumIncomingValues(), 0u);  // nothing jumps there
    }
    const std::vector<llvm::Type*> expected = {cx->ptrType, cx->ptrType, cx->ptrType, cx->ptrType,
                                               cx->i32Type, cx->i64Type, cx->floatTypes[1]};
    EXPECT_EQ(types, expected);
    EXPECT_TRUE(unit->entry->frags[0]->entryPhis.empty());
}

TEST_F(UnitTest, TypesOfCFGTypes)
{
    struct Case {
        CFG::ty* ty;
        llvm::Type* expected;
    };
    const Case cases[] = {
        {new CFG::LABt(), cx->mlValueType},     {new CFG::PTRt(), cx->mlValueType},
        {new CFG::TAGt(), cx->wordIntType},     {new CFG::NUMt(64), cx->i64Type},
        {new CFG::NUMt(32), cx->i32Type},       {new CFG::NUMt(16), cx->i16Type},
        {new CFG::NUMt(8), cx->i8Type},         {new CFG::NUMt(1), cx->i8Type},
        {new CFG::NUMt(24), cx->i8Type},
        {new CFG::FLTt(64), cx->floatTypes[1]}, {new CFG::FLTt(32), cx->floatTypes[0]},
        {new CFG::FLTt(16), cx->floatTypes[0]}, {new CFG::FLTt(80), cx->floatTypes[0]},
    };
    std::vector<CFG::ty*> all;
    std::vector<llvm::Type*> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(c.ty->codegen(cx.get()), c.expected) << show(*c.ty);
        all.push_back(c.ty);
        expected.push_back(c.expected);
    }
    EXPECT_EQ(CFG::genTypes(cx.get(), all), expected);
    for (CFG::ty* t : all) {
        delete t;
    }
}

} // namespace
