// MCGen's pipeline on modules built with the context: what optimising keeps
// of the heap-limit reads, that no switch becomes a table of code
// addresses, and that a context outlives nothing it has optimised.

#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/PassManager.h"

#include "context-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using talvo::cfgcg::CMRegState;
using Kind = CFG::frag_kind;

// The standard entry: link, closure, continuation, three callee-saves and
// the argument, named 11 to 17.
const std::vector<LambdaVar::lvar> kStdParams = {11, 12, 13, 14, 15, 16, 17};

std::vector<llvm::Value*> bound(Context& cx, const std::vector<LambdaVar::lvar>& names)
{
    std::vector<llvm::Value*> v;
    for (LambdaVar::lvar n : names) {
        v.push_back(cx.varMap.at(n));
    }
    return v;
}

class Pipeline : public ContextTest {
protected:
    // The loop of an allocating function: fragment 2 tests the heap limit,
    // calls the collector on one arm and allocates a pair on the other, then
    // either goes round again or throws the pair to its continuation.
    void buildAllocatingLoop()
    {
        const std::vector<LambdaVar::lvar> loopParams = {21, 22, 23, 24, 25, 26, 27};
        const std::vector<LambdaVar::lvar> newRoots = {31, 32, 33, 34, 35, 36, 37};
        CFG::cluster* c = cluster({frag(Kind::STANDARD_FUNCTION, 1, kStdParams),
                                   frag(Kind::INTERNAL_FRAGMENT, 2, loopParams)});
        enter(c);
        gotoFrag(*cx, 2, bound(*cx, kStdParams));

        beginFragCode(*cx, c, 1);
        llvm::Value* limitHit = cx->builder.CreateICmpUGT(
            cx->asInt(cx->getMLReg(talvo::cfgcg::CMRegId::allocPtr)), cx->asInt(cx->_readLimitReg()));
        llvm::BasicBlock* gc = llvm::BasicBlock::Create(*cx, "", cx->curFn);
        llvm::BasicBlock* ok = llvm::BasicBlock::Create(*cx, "", cx->curFn);
        cx->builder.CreateCondBr(limitHit, gc, ok)->setMetadata(llvm::LLVMContext::MD_prof, cx->branchProb(1));
        CMRegState saved(cx->regInfo);
        saved.copyFrom(cx->regState);

        cx->builder.SetInsertPoint(gc);
        cx->callGC(stdArgs(*cx, Kind::STANDARD_FUNCTION, bound(*cx, loopParams)), newRoots);
        gotoFrag(*cx, 2, bound(*cx, newRoots));

        cx->regState.copyFrom(saved);
        cx->builder.SetInsertPoint(ok);
        llvm::Value* pair = cx->allocRecord(cx->builder.getInt64(0x102), {cx->varMap.at(21), cx->varMap.at(27)});
        llvm::Value* done = cx->builder.CreateICmpEQ(cx->asInt(cx->varMap.at(27)), cx->builder.getInt64(1));
        llvm::BasicBlock* exit = llvm::BasicBlock::Create(*cx, "", cx->curFn);
        llvm::BasicBlock* again = llvm::BasicBlock::Create(*cx, "", cx->curFn);
        cx->builder.CreateCondBr(done, exit, again);
        saved.copyFrom(cx->regState);

        cx->builder.SetInsertPoint(exit);
        llvm::Value* k = cx->varMap.at(23);
        llvm::FunctionType* contTy = cx->createFnTy(Kind::STANDARD_CONTINUATION,
                                                    std::vector<llvm::Type*>(4, cx->mlValueType));
        tailCall(*cx, k, contTy,
                 stdArgs(*cx, Kind::STANDARD_CONTINUATION, {k, cx->varMap.at(24), cx->varMap.at(25), pair}));

        cx->regState.copyFrom(saved);
        cx->builder.SetInsertPoint(again);
        std::vector<llvm::Value*> next = bound(*cx, loopParams);
        next[6] = cx->asPtr(cx->createSub(next[6], cx->builder.getInt64(2)));
        next[0] = pair;
        gotoFrag(*cx, 2, next);
    }
};

// A function analysis whose results count their destructions.
struct ProbeAnalysis : llvm::AnalysisInfoMixin<ProbeAnalysis> {
    struct Result {
        explicit Result(int* deaths) : deaths(deaths) {}
        Result(Result&& other) noexcept : deaths(std::exchange(other.deaths, nullptr)) {}
        ~Result()
        {
            if (deaths != nullptr) {
                ++*deaths;
            }
        }
        bool invalidate(llvm::Function&, const llvm::PreservedAnalyses&,
                        llvm::FunctionAnalysisManager::Invalidator&)
        {
            return false;
        }
        int* deaths;
    };
    Result run(llvm::Function&, llvm::FunctionAnalysisManager&) { return Result(deaths); }

    int* deaths;
    static llvm::AnalysisKey Key;
};
llvm::AnalysisKey ProbeAnalysis::Key;

// Destroying the context frees each analysis manager after the managers
// whose cached proxies clear it: in the other order a proxy clears a freed
// manager, and a result cached there dies twice (which ASan reports).
// Deleting a module forgets its analyses, so a function of the next module
// at a reused address gets fresh ones.
TEST_F(Pipeline, ContextDiesAfterOptimisingSeveralModules)
{
    llvm::Function* kept = nullptr;
    for (int i = 0; i < 3; ++i) {
        cx->beginModule("m" + std::to_string(i), 1);
        buildAllocatingLoop();
        expectVerified();
        cx->optimize();
        expectVerified();
        kept = cx->module->getFunction("entry1");
    }
    for (int i = 0; i < 3; ++i) {
        cx->beginModule("gone" + std::to_string(i), 1);
        buildAllocatingLoop();
        cx->optimize();
        cx->endModule();
        EXPECT_EQ(cx->module, nullptr);
    }
    int deaths = 0;
    llvm::FunctionAnalysisManager& fam = cx->mcGen->functionAnalysisManager;
    fam.registerPass([&] { return ProbeAnalysis{{}, &deaths}; });
    fam.getResult<ProbeAnalysis>(*kept);
    cx.reset();
    EXPECT_EQ(deaths, 1);
}

// The passes are never given a broken module: they take well-formed IR for
// granted (InstCombine aborts on a value that does not dominate its use,
// and an LLVM without assertions may do anything), so the verifier runs
// first and stops the process with its first message.
TEST_F(Pipeline, ABrokenModuleStopsBeforeTheOptimiser)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, kStdParams)}));
    llvm::BasicBlock* left = llvm::BasicBlock::Create(*cx, "", cx->curFn);
    llvm::BasicBlock* right = llvm::BasicBlock::Create(*cx, "", cx->curFn);
    llvm::Value* arg = cx->asInt(cx->varMap.at(17));
    cx->builder.CreateCondBr(cx->builder.CreateICmpEQ(arg, cx->builder.getInt64(1)), left, right);
    cx->builder.SetInsertPoint(left);
    llvm::Value* x = cx->createAdd(arg, cx->builder.getInt64(2));
    returnToSelf();
    // x is used where it is not defined
    cx->builder.SetInsertPoint(right);
    std::vector<llvm::Value*> args = sameArgs();
    args.back() = cx->asPtr(x);
    tailCall(*cx, cx->curFn, cx->curFn->getFunctionType(), args);
    EXPECT_EXIT(cx->optimize(), testing::ExitedWithCode(1),
                "^LLVM ERROR: module 'm' is broken: Instruction does not dominate all uses!\n$");
}

// After optimising, the loop reads R14 once for its limit test, in the
// loop itself; and the machine code writes R14 nowhere: the limit is never
// kept in a temporary that could hide a signal's zero.
TEST_F(Pipeline, LimitIsReadFromR14AtEveryTest)
{
    buildAllocatingLoop();
    expectVerified();
    cx->optimize();
    expectVerified();

    llvm::Function* fn = cx->module->getFunction("entry1");
    ASSERT_NE(fn, nullptr);
    const std::string readLimit = "llvm.read_volatile_register.i64";
    int limitTests = 0;
    for (llvm::BasicBlock& b : *fn) {
        for (llvm::Instruction& i : b) {
            // Every read is used where it is made, never carried to a join.
            if (isRegisterRead(&i, "r14")) {
                EXPECT_FALSE(i.use_empty()) << moduleText(*cx);
                for (llvm::User* u : i.users()) {
                    auto* ui = llvm::cast<llvm::Instruction>(u);
                    EXPECT_EQ(ui->getParent(), &b);
                    EXPECT_FALSE(llvm::isa<llvm::PHINode>(ui));
                }
            }
            auto* cmp = llvm::dyn_cast<llvm::ICmpInst>(&i);
            if (cmp == nullptr || !(isRegisterRead(cmp->getOperand(0), "r14") ||
                                    isRegisterRead(cmp->getOperand(1), "r14"))) {
                continue;
            }
            ++limitTests;
            EXPECT_EQ(countCalls(b, readLimit, "r14"), 1);
            EXPECT_TRUE(llvm::isa<llvm::PHINode>(b.front())) << "the test is not in the loop";
        }
    }
    EXPECT_EQ(limitTests, 1) << moduleText(*cx);
    // The reads for the internal fragment's limit PHIs went with them.
    EXPECT_EQ(countCalls(*fn, "llvm.read_register.i64", "r14"), 0);

    Outcome llc = llcAssembly(*cx);
    ASSERT_EQ(llc.status, 0) << llc.err;
    // In AT&T syntax the destination comes last; comparisons and tests
    // write none.
    const std::regex lastIsR14("^\\s*([a-z]+)\\s.*,\\s*%r14[dwb]?\\s*$");
    const std::regex comparesR14("^\\s*(cmp|test)[bwlq]?\\s.*%r14\\b");
    std::istringstream lines(llc.out);
    int tests = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, comparesR14)) {
            ++tests;
        } else {
            EXPECT_FALSE(std::regex_search(line, m, lastIsR14)) << line << "\n" << llc.out;
        }
    }
    EXPECT_GE(tests, 1) << llc.out;
}

// A switch whose cases give four labels to one join would be a table of
// code addresses if it became a lookup table; there is no such global.
TEST_F(Pipeline, SwitchOfLabelsIsNoLookupTable)
{
    std::vector<CFG::cluster*> targets;
    for (LambdaVar::lvar l = 101; l <= 104; ++l) {
        targets.push_back(cluster({frag(Kind::STANDARD_FUNCTION, l, kStdParams)}));
        initCluster(*cx, targets.back(), false);
    }
    CFG::cluster* c = cluster({frag(Kind::STANDARD_FUNCTION, 1, kStdParams), frag(Kind::INTERNAL_FRAGMENT, 2, {21})});
    initCluster(*cx, c, true);
    beginClusterCode(*cx, c);
    beginFragCode(*cx, c, 0);
    llvm::Value* index = cx->builder.CreateTrunc(cx->asInt(cx->varMap.at(17)), cx->i32Type);
    llvm::BasicBlock* from = cx->builder.GetInsertBlock();
    llvm::BasicBlock* impossible = llvm::BasicBlock::Create(*cx, "impossible", cx->curFn);
    cx->builder.SetInsertPoint(impossible);
    cx->builder.CreateUnreachable();
    cx->builder.SetInsertPoint(from);
    llvm::SwitchInst* sw = cx->builder.CreateSwitch(index, impossible, 4);
    CMRegState saved(cx->regInfo);
    saved.copyFrom(cx->regState);
    for (int i = 0; i < 4; ++i) {
        cx->regState.copyFrom(saved);
        llvm::BasicBlock* arm = llvm::BasicBlock::Create(*cx, "", cx->curFn);
        sw->addCase(cx->builder.getInt32(i), arm);
        cx->builder.SetInsertPoint(arm);
        gotoFrag(*cx, 2, {cx->evalLabel(targets[i]->function)});
    }
    beginFragCode(*cx, c, 1);
    std::vector<llvm::Type*> argTys(kStdParams.size(), cx->mlValueType);
    tailCall(*cx, cx->varMap.at(21), cx->createFnTy(Kind::STANDARD_FUNCTION, argTys),
             stdArgs(*cx, Kind::STANDARD_FUNCTION, std::vector<llvm::Value*>(kStdParams.size(), cx->varMap.at(21))));
    for (CFG::cluster* t : targets) {
        cx->beginCluster(t, t->function);
        cx->builder.SetInsertPoint(llvm::BasicBlock::Create(*cx, "", t->function));
        cx->builder.CreateRetVoid();
    }
    expectVerified();

    cx->optimize();
    expectVerified();
    EXPECT_TRUE(cx->module->global_empty()) << moduleText(*cx);
    EXPECT_EQ(cx->module->alias_size(), 4u);
}

} // namespace
