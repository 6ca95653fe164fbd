// The code-generation context at IR level, on the x86_64 row: its types,
// the functions and argument lists of each fragment kind, frame and
// register access, allocation, collector calls, the overflow block, labels,
// conversions and intrinsics.  Every module built is verified.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalAlias.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

#include "context-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using talvo::cfgcg::CMRegId;
using Kind = CFG::frag_kind;

using ContextTypes = ContextTest;

// Checks the two function types the context prepares for calls into the runtime. The collector's
// ten parameters are the three hardware registers and seven roots; the overflow entry takes the
// registers alone.
TEST_F(ContextTypes, CollectorAndOverflowEntries)
{
    llvm::FunctionType* gc = cx->gcFnType;
    ASSERT_EQ(gc->getNumParams(), 10u);
    for (llvm::Type* t : gc->params()) {
        EXPECT_TRUE(t->isPointerTy());
    }
    auto* ret = llvm::dyn_cast<llvm::StructType>(gc->getReturnType());
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->getName(), "gc_ret_ty");
    EXPECT_FALSE(ret->isPacked());
    // Result element i has the type of parameter i, so a register or root can be taken back from
    // the index at which it was passed in.
    EXPECT_EQ(ret->elements(), gc->params());

    llvm::FunctionType* ov = cx->overflowFnType;
    EXPECT_TRUE(ov->getReturnType()->isVoidTy());
    ASSERT_EQ(ov->getNumParams(), 3u);
    for (llvm::Type* t : ov->params()) {
        EXPECT_TRUE(t->isPointerTy());
    }
    EXPECT_EQ(cx->wordIntType, cx->i64Type);
    EXPECT_EQ(cx->wordBytes, 8);
    EXPECT_EQ(cx->mlValueType, cx->ptrType);
}

// The extra leading parameters of each kind: the three hardware registers,
// and for a continuation the link and closure placeholders.  x86_64 never
// has a base pointer, even where the cluster asks for one.
TEST_F(ContextTypes, FunctionTypeOfEachKind)
{
    // Set by hand, since no cluster is entered here and the types of a known function may depend
    // on the current cluster's attributes.
    cx->curCluster = cluster({frag(Kind::KNOWN_FUNCTION, 1)}, /*needsBasePtr=*/true);
    struct Case {
        Kind kind;
        unsigned pointers;
    };
    // The count leaves out the one i64 parameter added below: a continuation has 5 pointers, so
    // its type has 6 parameters and the i64 stands at index 5.
    for (Case c : {Case{Kind::STANDARD_FUNCTION, 3}, Case{Kind::STANDARD_CONTINUATION, 5},
                   Case{Kind::KNOWN_FUNCTION, 3}, Case{Kind::INTERNAL_FRAGMENT, 3}}) {
        // The assertions are the same lines for each kind, so the trace is what tells a failure's
        // kind.
        SCOPED_TRACE(static_cast<int>(c.kind));
        llvm::FunctionType* t = cx->createFnTy(c.kind, {cx->i64Type});
        EXPECT_TRUE(t->getReturnType()->isVoidTy());
        EXPECT_FALSE(t->isVarArg());
        // Fatal on a mismatch, because the loop below would index past the end of a shorter
        // parameter list.
        ASSERT_EQ(t->getNumParams(), c.pointers + 1);
        for (unsigned i = 0; i < c.pointers; ++i) {
            EXPECT_EQ(t->getParamType(i), cx->ptrType);
        }
        EXPECT_EQ(t->getParamType(c.pointers), cx->i64Type);
        // The 7 announces parameters still to come and must not show in the size: the list holds
        // just the extra leading types.
        EXPECT_EQ(cx->createParamTys(c.kind, 7).size(), c.pointers);
    }
}

// Compares a public with a private function: the flag changes the linkage, while the convention,
// the attributes and the owning module are the same for both.
TEST_F(ContextTest, NewFunctionAttributes)
{
    llvm::FunctionType* t = cx->createFnTy(Kind::STANDARD_FUNCTION, {});
    llvm::Function* pub = cx->newFunction(t, "entry1", true);
    llvm::Function* priv = cx->newFunction(t, "fn2", false);
    EXPECT_EQ(pub->getLinkage(), llvm::GlobalValue::ExternalLinkage);
    EXPECT_EQ(priv->getLinkage(), llvm::GlobalValue::PrivateLinkage);
    for (llvm::Function* f : {pub, priv}) {
        EXPECT_EQ(f->getCallingConv(), llvm::CallingConv::KVT);
        // Pins the number as well as the name: if the enumerator were renumbered, the line above
        // would still pass and this one would fail.
        EXPECT_EQ(f->getCallingConv(), 21u);
        EXPECT_TRUE(f->isDSOLocal());
        EXPECT_TRUE(f->hasFnAttribute(llvm::Attribute::NoUnwind));
        EXPECT_FALSE(f->hasFnAttribute(llvm::Attribute::UWTable));
        EXPECT_EQ(f->getParent(), cx->module);
    }
    EXPECT_EQ(cx->module->getTargetTriple(), "x86_64-unknown-linux-gnu");
    EXPECT_EQ(cx->module->getDataLayoutStr(), talvo::cfgcg::X86_64Info.dataLayoutString);
    // The search has to come before the bodies are made, as LLVM prints a function as "declare"
    // only while it has no blocks.
    EXPECT_NE(moduleText(*cx).find("declare dso_local kvtcc void @entry1(ptr, ptr, ptr) #0"), std::string::npos);
    // Both functions need a body before the module is verified: LLVM rejects a private function
    // that is only declared.
    for (llvm::Function* f : {pub, priv}) {
        cx->builder.SetInsertPoint(llvm::BasicBlock::Create(*cx, "", f));
        cx->builder.CreateRetVoid();
    }
    expectVerified();
}

// A continuation's entry: the registers from the first three arguments,
// the parameters after the two placeholders; its call passes the current
// registers, the limit read from R14, and two undefined placeholders.
TEST_F(ContextTest, ContinuationEntryAndArguments)
{
    // Variables 7 and 8 follow three registers and two placeholders, so they are arguments 5 and
    // 6.
    enter(cluster({frag(Kind::STANDARD_CONTINUATION, 3, {7, 8})}));
    EXPECT_EQ(cx->regState[CMRegId::allocPtr], arg(0));
    EXPECT_EQ(cx->regState[CMRegId::limitPtr], arg(1));
    EXPECT_EQ(cx->regState[CMRegId::storePtr], arg(2));
    // These two live in the stack frame, so entry gives them no SSA value; getMLReg and setMLReg
    // reach them through memory.
    EXPECT_EQ(cx->regState[CMRegId::exnPtr], nullptr);
    EXPECT_EQ(cx->regState[CMRegId::varPtr], nullptr);
    EXPECT_EQ(cx->varMap.at(7), arg(5));
    EXPECT_EQ(cx->varMap.at(8), arg(6));

    std::vector<llvm::Value*> args = cx->createArgs(Kind::STANDARD_CONTINUATION, 2);
    ASSERT_EQ(args.size(), 5u);
    // The 2 passed above makes createArgs reserve room: 5 leading values and 2 parameters, so the
    // push_backs below need no reallocation.
    EXPECT_GE(args.capacity(), 7u);
    EXPECT_EQ(args[0], arg(0));
    auto* limit = llvm::dyn_cast<llvm::IntToPtrInst>(args[1]);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(isRegisterRead(limit->getOperand(0), "r14"));
    EXPECT_EQ(args[2], arg(2));
    EXPECT_TRUE(llvm::isa<llvm::UndefValue>(args[3]));
    EXPECT_TRUE(llvm::isa<llvm::UndefValue>(args[4]));
    EXPECT_EQ(args[3]->getType(), cx->mlValueType);

    // Adding the function's own two parameters brings the list to 7 values, the number its type
    // asks for in the call to itself.
    args.push_back(cx->varMap.at(7));
    args.push_back(cx->varMap.at(8));
    tailCall(*cx, cx->curFn, cx->curFn->getFunctionType(), args);
    expectVerified();
}

// With the name 5 given twice, the function still has two parameters, arguments 3 and 4. Binding
// the second does not replace the first, so the map holds one entry, for argument 3.
TEST_F(ContextTest, ParameterBoundTwiceKeepsItsFirstValue)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {5, 5})}));
    EXPECT_EQ(cx->varMap.at(5), arg(3));
    EXPECT_EQ(cx->varMap.size(), 1u);
    returnToSelf();
    expectVerified();
}

// An internal fragment's registers and parameters are its entry PHIs; the
// frame residents are left as they were.
TEST_F(ContextTest, InternalFragmentEntry)
{
    CFG::cluster* c = enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {5}), frag(Kind::INTERNAL_FRAGMENT, 2, {6, 7})}));
    // The jump has to be made while the builder is still in the first fragment: its values become
    // the incoming values of the PHIs that are examined below.
    gotoFrag(*cx, 2, {cx->varMap.at(5), cx->varMap.at(5)});
    beginFragCode(*cx, c, 1);
    const std::vector<llvm::PHINode*>& phis = c->frags[1]->entryPhis;
    // Three registers and the two parameters 6 and 7, in that order.
    ASSERT_EQ(phis.size(), 5u);
    EXPECT_EQ(cx->regState[CMRegId::allocPtr], phis[0]);
    EXPECT_EQ(cx->regState[CMRegId::limitPtr], phis[1]);
    EXPECT_EQ(cx->regState[CMRegId::storePtr], phis[2]);
    EXPECT_EQ(cx->varMap.at(6), phis[3]);
    EXPECT_EQ(cx->varMap.at(7), phis[4]);
    // The first fragment's variable is gone from the map: a fragment sees what is passed to it,
    // not what its predecessor had bound.
    EXPECT_EQ(cx->varMap.count(5), 0u);
    // What the jump passed for the limit is a plain read of R14, which
    // LLVM drops with the unread PHI.
    auto* limitIn = llvm::cast<llvm::IntToPtrInst>(phis[1]->getIncomingValue(0));
    EXPECT_TRUE(isRegisterRead(limitIn->getOperand(0), "r14"));
    // isRegisterRead accepts the volatile form too, so the callee's name is checked to tell the
    // two apart.
    EXPECT_EQ(llvm::cast<llvm::CallInst>(limitIn->getOperand(0))->getCalledFunction()->getName(),
              "llvm.read_register.i64");
    // The fragment jumps to itself with its parameters swapped, which gives each PHI a second
    // incoming value and ends the block. The verifier then checks that both predecessors are
    // covered.
    gotoFrag(*cx, 2, {cx->varMap.at(7), cx->varMap.at(6)});
    expectVerified();
}

// Follows the stores of one allocation. The descriptor goes to word 0 and the fields to words 1
// and 2; the object's address is word 1, past the descriptor, and the allocation pointer moves on
// by 3 words, 24 bytes.
TEST_F(ContextTest, AllocRecordOfTwoFields)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {5})}));
    llvm::Value* desc = llvm::ConstantInt::get(cx->i64Type, 0x102);
    // An integer rather than a pointer, so that storing it needs a conversion to the type of heap
    // values.
    llvm::Value* field2 = llvm::ConstantInt::get(cx->i64Type, 7);
    llvm::Value* obj = cx->allocRecord(desc, {cx->varMap.at(5), field2});

    // Turns an address into its word offset from the allocation pointer at entry: 0 for the
    // pointer itself, the constant index for an in-bounds GEP taken straight from it, and -1 for
    // anything else.
    auto wordOf = [&](llvm::Value* p) -> int {
        if (p == arg(0)) {
            return 0;
        }
        auto* gep = llvm::dyn_cast<llvm::GetElementPtrInst>(p);
        if (gep == nullptr || gep->getPointerOperand() != arg(0) || !gep->isInBounds() ||
            gep->getSourceElementType() != cx->mlValueType) {
            return -1;
        }
        return static_cast<int>(llvm::cast<llvm::ConstantInt>(gep->getOperand(1))->getSExtValue());
    };
    std::vector<std::pair<int, llvm::Value*>> stores;
    // The stores are gathered in program order, so the indices checked below also fix that the
    // descriptor is written first.
    for (llvm::Instruction& i : *cx->builder.GetInsertBlock()) {
        if (auto* s = llvm::dyn_cast<llvm::StoreInst>(&i)) {
            EXPECT_EQ(s->getAlign().value(), 8u);
            stores.emplace_back(wordOf(s->getPointerOperand()), s->getValueOperand());
        }
    }
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0], std::make_pair(0, desc));
    EXPECT_EQ(stores[1], std::make_pair(1, cx->varMap.at(5)));
    EXPECT_EQ(stores[2].first, 2);
    // LLVM keeps one copy of equal constants in a context, so comparing pointers is enough to
    // compare the converted 7.
    EXPECT_EQ(stores[2].second, llvm::ConstantExpr::getIntToPtr(llvm::cast<llvm::Constant>(field2), cx->ptrType));
    EXPECT_EQ(wordOf(obj), 1);
    EXPECT_EQ(wordOf(cx->regState[CMRegId::allocPtr]), 3);
    returnToSelf();
    expectVerified();
}

// Every frame access reads rsp afresh; the module declares the intrinsic
// once, and the next module again.
TEST_F(ContextTest, FrameAccessReadsTheStackPointerEachTime)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1)}));
    // Entering a function reads no register through the intrinsic, so it is not declared until the
    // first frame access.
    EXPECT_EQ(cx->readRegisterFn, nullptr);
    llvm::Value* exn = cx->getMLReg(CMRegId::exnPtr);
    cx->setMLReg(CMRegId::varPtr, exn);
    // The loaded value is not kept in regState, so a later read goes to the frame again and sees
    // what was stored in between.
    EXPECT_EQ(cx->regState[CMRegId::exnPtr], nullptr);
    auto* load = llvm::dyn_cast<llvm::LoadInst>(exn);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->getName(), "exnPtr");
    EXPECT_EQ(load->getAlign().value(), 8u);
    EXPECT_EQ(load->getType(), cx->mlValueType);
    EXPECT_EQ(llvm::cast<llvm::LoadInst>(cx->getMLReg(CMRegId::varPtr))->getName(), "varPtr");
    returnToSelf();

    // One read of rsp for the load of exnPtr, one for the store to varPtr and one for the load of
    // varPtr. returnToSelf passes the function's own arguments, so it adds none.
    EXPECT_EQ(countCalls(*cx->curFn, "llvm.read_register.i64", "rsp"), 3);
    int decls = 0;
    for (llvm::Function& f : *cx->module) {
        decls += f.getName().starts_with("llvm.read_register") ? 1 : 0;
    }
    EXPECT_EQ(decls, 1);
    std::vector<int64_t> offsets;
    for (llvm::Instruction& i : cx->curFn->getEntryBlock()) {
        auto* add = llvm::dyn_cast<llvm::BinaryOperator>(&i);
        if (add != nullptr && isRegisterRead(add->getOperand(0), "rsp")) {
            offsets.push_back(llvm::cast<llvm::ConstantInt>(add->getOperand(1))->getSExtValue());
        }
    }
    // In program order: exnPtr is loaded from 8224, then varPtr is stored to and loaded from 8232.
    EXPECT_EQ(offsets, (std::vector<int64_t>{8224, 8232, 8232}));
    expectVerified();

    llvm::Module* first = cx->module;
    cx->beginModule("n", 1);
    // The cached declaration belongs to one module. If it outlived beginModule, code in the next
    // module would refer to a function of another, which the verifier rejects.
    EXPECT_EQ(cx->readRegisterFn, nullptr);
    EXPECT_EQ(cx->stackPointerMD, nullptr);
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1)}));
    // The address itself is not used; the call is there to make the context declare the intrinsic
    // again.
    cx->stkAddr(cx->mlValueType, 8240);
    ASSERT_NE(cx->readRegisterFn, nullptr);
    EXPECT_EQ(cx->readRegisterFn->getParent(), cx->module);
    EXPECT_NE(cx->module, first);
    returnToSelf();
    expectVerified();
}

// The collector call: the ten registers and roots in, the hardware
// registers and the new roots rebound to its results.
TEST_F(ContextTest, CallGCRebindsRegistersAndNewRoots)
{
    // Seven parameters, because with the three registers they fill the collector's ten argument
    // slots exactly.
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {11, 12, 13, 14, 15, 16, 17})}));
    std::vector<llvm::Value*> roots;
    for (LambdaVar::lvar v = 11; v <= 17; ++v) {
        roots.push_back(cx->varMap.at(v));
    }
    // Seven roots go in but only three new names are given, so results 3, 4 and 5 are bound to 21,
    // 22 and 23 and the last four results get no name.
    cx->callGC(stdArgs(*cx, Kind::STANDARD_FUNCTION, roots), {21, 22, 23});

    // The call is found backwards, from the allocation pointer that was taken out of its result.
    auto* r = llvm::dyn_cast<llvm::CallInst>(
        llvm::cast<llvm::ExtractValueInst>(cx->regState[CMRegId::allocPtr])->getAggregateOperand());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isNoTailCall());
    EXPECT_EQ(r->getCallingConv(), llvm::CallingConv::KVT);
    EXPECT_EQ(r->getFunctionType(), cx->gcFnType);
    auto* callee = llvm::cast<llvm::LoadInst>(r->getCalledOperand());
    EXPECT_EQ(callee->getName(), "callGC");
    EXPECT_EQ(r->getArgOperand(0), arg(0));
    EXPECT_TRUE(isRegisterRead(llvm::cast<llvm::IntToPtrInst>(r->getArgOperand(1))->getOperand(0), "r14"));
    EXPECT_EQ(r->getArgOperand(9), cx->varMap.at(17));

    // Gives the position a value was extracted from in this very call's result, or -1 if it comes
    // from elsewhere.
    auto index = [&](llvm::Value* v) -> int {
        auto* e = llvm::dyn_cast<llvm::ExtractValueInst>(v);
        return e != nullptr && e->getAggregateOperand() == r ? static_cast<int>(e->getIndices()[0]) : -1;
    };
    EXPECT_EQ(index(cx->regState[CMRegId::allocPtr]), 0);
    EXPECT_EQ(index(cx->regState[CMRegId::limitPtr]), 1);
    EXPECT_EQ(index(cx->regState[CMRegId::storePtr]), 2);
    EXPECT_EQ(index(cx->varMap.at(21)), 3);
    EXPECT_EQ(index(cx->varMap.at(22)), 4);
    EXPECT_EQ(index(cx->varMap.at(23)), 5);
    // The old names stay bound to the values from before the collection, so code after the call
    // has to use the new ones.
    EXPECT_EQ(cx->varMap.at(11), arg(3));
    EXPECT_NE(moduleText(*cx).find("notail call kvtcc %gc_ret_ty %callGC("), std::string::npos);

    // Arguments made after the collection must carry the rebound allocation and store pointers,
    // not those the function was entered with.
    std::vector<llvm::Value*> again = cx->createArgs(Kind::STANDARD_FUNCTION, 0);
    EXPECT_EQ(again[0], cx->regState[CMRegId::allocPtr]);
    EXPECT_EQ(again[2], cx->regState[CMRegId::storePtr]);
    EXPECT_NE(again[1], cx->regState[CMRegId::limitPtr]);  // R14, not the SSA limit
    returnToSelf();
    expectVerified();
}

// Three blocks branch to one overflow block, whose PHI nodes get one
// incoming value from each; the limit passed on is read from R14 there.
// The next cluster has an overflow block of its own.
TEST_F(ContextTest, OneOverflowBlockPerCluster)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {5})}));
    llvm::Value* cond = cx->builder.CreateICmpEQ(cx->asInt(cx->varMap.at(5)), cx->builder.getInt64(0));
    llvm::BasicBlock* overflow = nullptr;
    for (int i = 0; i < 3; ++i) {
        llvm::BasicBlock* ok = llvm::BasicBlock::Create(*cx, "ok", cx->curFn);
        // Asked for while the builder is still in the branching block, since each request records
        // that block's current registers as incoming values. A request without a branch would
        // leave the PHIs with an entry for a block that is no predecessor.
        llvm::BasicBlock* o = cx->getOverflowBB();
        EXPECT_TRUE(overflow == nullptr || o == overflow);
        overflow = o;
        cx->builder.CreateCondBr(cond, overflow, ok)->setMetadata(llvm::LLVMContext::MD_prof,
                                                                  cx->overflowWeights());
        cx->builder.SetInsertPoint(ok);
        // Each path allocates, so each brings another allocation pointer.
        cx->allocRecord(cx->builder.getInt64(0x82), {cx->varMap.at(5)});
    }
    returnToSelf();

    EXPECT_EQ(overflow->getName(), "overflow");
    EXPECT_EQ(overflow->getParent(), cx->curFn);
    ASSERT_EQ(cx->overflowPhis.size(), 3u);
    for (llvm::PHINode* phi : cx->overflowPhis) {
        EXPECT_EQ(phi->getParent(), overflow);
        EXPECT_EQ(phi->getNumIncomingValues(), 3u);
    }
    // The first branch comes from the entry, with the pointer as passed in; the second comes after
    // one allocation, so its value has moved on.
    EXPECT_NE(cx->overflowPhis[0]->getIncomingValue(0), cx->overflowPhis[0]->getIncomingValue(1));
    // The call is the last instruction before the return that ends the block.
    auto* call = llvm::dyn_cast<llvm::CallInst>(overflow->getTerminator()->getPrevNode());
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->isNoTailCall());
    EXPECT_EQ(call->getCallingConv(), llvm::CallingConv::KVT);
    EXPECT_EQ(call->getFunctionType(), cx->overflowFnType);
    EXPECT_EQ(llvm::cast<llvm::LoadInst>(call->getCalledOperand())->getName(), "raiseOverflow");
    EXPECT_EQ(call->getArgOperand(0), cx->overflowPhis[0]);
    // The second argument is a fresh register read and not overflowPhis[1], though that PHI is
    // filled in like the others.
    EXPECT_TRUE(isRegisterRead(llvm::cast<llvm::IntToPtrInst>(call->getArgOperand(1))->getOperand(0), "r14"));
    EXPECT_EQ(call->getArgOperand(2), cx->overflowPhis[2]);
    EXPECT_TRUE(llvm::isa<llvm::ReturnInst>(overflow->getTerminator()));
    EXPECT_NE(moduleText(*cx).find("!{!\"branch_weights\", i32 1, i32 999}"), std::string::npos);

    // Entering another cluster must drop the cached block and PHIs: they belong to the first
    // function, and a branch cannot leave its own function.
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 2)}), false);
    EXPECT_EQ(cx->overflowBlock, nullptr);
    EXPECT_TRUE(cx->overflowPhis.empty());
    llvm::BasicBlock* second = cx->getOverflowBB();
    EXPECT_NE(second, overflow);
    EXPECT_EQ(second->getParent(), cx->curFn);
    // This branch matches the one request made above, so each PHI of the second block has one
    // predecessor and one value.
    cx->builder.CreateBr(second);
    expectVerified();
}

// The argument is a probability in thousandths: p becomes the weight of the taken side and 1000 -
// p that of the other, so 1 gives 1 and 999, and 1000 gives 1000 and 0.
TEST_F(ContextTest, BranchWeights)
{
    struct Case {
        int p, taken, other;
    };
    for (Case c : {Case{1, 1, 999}, Case{1000, 1000, 0}, Case{500, 500, 500}}) {
        llvm::MDNode* md = cx->branchProb(c.p);
        ASSERT_EQ(md->getNumOperands(), 3u);
        EXPECT_EQ(llvm::cast<llvm::MDString>(md->getOperand(0))->getString(), "branch_weights");
        auto weight = [&](unsigned i) {
            return llvm::mdconst::extract<llvm::ConstantInt>(md->getOperand(i));
        };
        EXPECT_EQ(weight(1)->getType(), cx->i32Type);
        EXPECT_EQ(weight(1)->getSExtValue(), c.taken);
        EXPECT_EQ(weight(2)->getSExtValue(), c.other);
    }
    // The nodes can be compared by address because LLVM shares metadata nodes of equal content
    // within a context.
    EXPECT_EQ(cx->overflowWeights(), cx->branchProb(1));
}

// Covers the aliases made for a function's address, for the distance between two functions and for
// the distance of a block from its function.
TEST_F(ContextTest, LabelsArePrivateAliases)
{
    llvm::Function* fn = enter(cluster({frag(Kind::STANDARD_FUNCTION, 12)}), false)->function;
    ASSERT_EQ(fn->getName(), "fn12");
    llvm::Value* a = cx->evalLabel(fn);
    // Each evaluation makes a new alias. LLVM settles the clash of names by adding a suffix, so
    // the second name starts like the first without being equal to it.
    llvm::Value* b = cx->evalLabel(fn);
    auto* alias = llvm::dyn_cast<llvm::GlobalAlias>(a);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->getName(), "fn12_alias");
    EXPECT_TRUE(alias->hasPrivateLinkage());
    EXPECT_TRUE(alias->isDSOLocal());
    EXPECT_EQ(alias->getUnnamedAddr(), llvm::GlobalValue::UnnamedAddr::Global);
    EXPECT_EQ(alias->getValueType(), cx->wordIntType);
    // The aliasee may be a constant expression; getAliaseeObject looks through it to the function
    // underneath.
    EXPECT_EQ(alias->getAliaseeObject(), fn);
    EXPECT_EQ(a->getType(), cx->mlValueType);
    ASSERT_TRUE(llvm::isa<llvm::GlobalAlias>(b));
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->getName().starts_with("fn12_alias"));
    EXPECT_NE(b->getName(), "fn12_alias");

    llvm::Function* g = cx->newFunction(cx->createFnTy(Kind::STANDARD_FUNCTION, {}), "fn3", false);
    auto* diff = llvm::cast<llvm::GlobalAlias>(cx->labelDiff(g, fn));
    EXPECT_EQ(diff->getName(), "fn3_sub_fn12");
    EXPECT_TRUE(diff->hasPrivateLinkage());

    // A block's distance from its function, named after both.
    llvm::BasicBlock* there = llvm::BasicBlock::Create(*cx, "there", fn);
    // Ends the entry block and gives "there" a predecessor; the block is then filled with a tail
    // call through the label, which shows that an alias can serve as callee.
    cx->builder.CreateBr(there);
    auto* blockDiff = llvm::cast<llvm::GlobalAlias>(cx->blockDiff(there));
    EXPECT_EQ(blockDiff->getName(), "there_sub_fn12");
    EXPECT_EQ(blockDiff->getValueType(), cx->wordIntType);

    cx->builder.SetInsertPoint(there);
    tailCall(*cx, a, fn->getFunctionType(), sameArgs());
    // The function g has been only declared so far. It needs a body before verification, as it is
    // private and a label difference refers to it.
    cx->beginCluster(nullptr, g);
    cx->builder.SetInsertPoint(llvm::BasicBlock::Create(*cx, "", g));
    cx->builder.CreateRetVoid();
    expectVerified();
}

// Conversions return their operand unchanged when its kind already fits and emit a cast otherwise.
// The arithmetic helpers are then tried on one pointer, to see the instruction, and on constants,
// to see the folded results.
TEST_F(ContextTest, Conversions)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1, {5})}));
    llvm::Value* p = cx->varMap.at(5);
    llvm::Value* i = cx->asInt(p);
    EXPECT_TRUE(llvm::isa<llvm::PtrToIntInst>(i));
    EXPECT_EQ(i->getType(), cx->i64Type);
    EXPECT_EQ(cx->asInt(i), i);
    EXPECT_EQ(cx->asInt(32, p)->getType(), cx->i32Type);
    // The width matters only for pointers: an integer comes back as it is, so this value is still
    // 64 bits wide.
    EXPECT_EQ(cx->asInt(32, i), i);
    EXPECT_EQ(cx->asPtr(p), p);
    EXPECT_TRUE(llvm::isa<llvm::IntToPtrInst>(cx->asPtr(i)));
    EXPECT_EQ(cx->createIntToPtr(p), p);
    EXPECT_EQ(cx->createPtrToInt(i), i);
    EXPECT_EQ(cx->castTy(cx->ptrType, cx->i64Type, p)->getType(), cx->i64Type);
    EXPECT_EQ(cx->castTy(cx->i32Type, cx->ptrType, cx->builder.getInt32(3))->getType(), cx->ptrType);
    EXPECT_EQ(cx->castTy(cx->ptrType, cx->ptrType, p), p);

    // Pointers enter as word integers; constants fold; no flags.
    auto* add = llvm::dyn_cast<llvm::BinaryOperator>(cx->createAdd(p, cx->builder.getInt64(8)));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->getOpcode(), llvm::Instruction::Add);
    // Without the no-wrap flags an overflowing sum wraps around instead of becoming poison.
    EXPECT_FALSE(add->hasNoSignedWrap());
    EXPECT_FALSE(add->hasNoUnsignedWrap());
    EXPECT_TRUE(llvm::isa<llvm::PtrToIntInst>(add->getOperand(0)));
    // The cast to ConstantInt also checks the folding itself, since an emitted instruction would
    // not be one.
    auto folded = [&](llvm::Value* v) { return llvm::cast<llvm::ConstantInt>(v)->getSExtValue(); };
    llvm::Value* six = cx->builder.getInt64(6);
    llvm::Value* minus3 = cx->builder.getInt64(-3);
    EXPECT_EQ(folded(cx->createAdd(six, minus3)), 3);
    EXPECT_EQ(folded(cx->createSub(six, minus3)), 9);
    EXPECT_EQ(folded(cx->createMul(six, minus3)), -18);
    EXPECT_EQ(folded(cx->createSDiv(six, minus3)), -2);
    // Read as unsigned, -3 is 2^64 - 3, which is the complement of 2; the quotient is therefore
    // huge and not 0 or -1.
    EXPECT_EQ(folded(cx->createUDiv(minus3, six)), static_cast<int64_t>(~uint64_t{2} / 6));
    EXPECT_EQ(folded(cx->createSRem(cx->builder.getInt64(7), minus3)), 1);
    EXPECT_EQ(folded(cx->createURem(cx->builder.getInt64(7), six)), 1);
    EXPECT_EQ(folded(cx->createShl(six, cx->builder.getInt64(2))), 24);
    // An arithmetic shift rounds down: -3 becomes -2, where a signed division by 2 would give -1.
    EXPECT_EQ(folded(cx->createAShr(minus3, cx->builder.getInt64(1))), -2);
    EXPECT_EQ(folded(cx->createLShr(six, cx->builder.getInt64(1))), 3);
    EXPECT_EQ(folded(cx->createOr(six, cx->builder.getInt64(1))), 7);
    EXPECT_EQ(folded(cx->createXor(six, cx->builder.getInt64(3))), 5);
    EXPECT_EQ(folded(cx->createAnd(six, cx->builder.getInt64(3))), 2);
    returnToSelf();
    expectVerified();
}

// The cache's 24 entries, each declared on first use and kept for the
// module; fused multiply-add is llvm.fmuladd.
TEST_F(ContextTest, IntrinsicCache)
{
    using C = talvo::cfgcg::Context;
    // The names stand in the order of the cache's indices, so a new intrinsic has to be added at
    // the same position here as in the enumeration.
    const char* names[C::IntrinsicCount] = {
        "llvm.sadd.with.overflow.i32", "llvm.ssub.with.overflow.i32", "llvm.smul.with.overflow.i32",
        "llvm.sadd.with.overflow.i64", "llvm.ssub.with.overflow.i64", "llvm.smul.with.overflow.i64",
        "llvm.ctlz.i32", "llvm.ctpop.i32", "llvm.cttz.i32",
        "llvm.ctlz.i64", "llvm.ctpop.i64", "llvm.cttz.i64",
        "llvm.fshl.i32", "llvm.fshr.i32", "llvm.fshl.i64", "llvm.fshr.i64",
        "llvm.fmuladd.f32", "llvm.fabs.f32", "llvm.sqrt.f32", "llvm.copysign.f32",
        "llvm.fmuladd.f64", "llvm.fabs.f64", "llvm.sqrt.f64", "llvm.copysign.f64"};
    for (int i = 0; i < C::IntrinsicCount; ++i) {
        EXPECT_EQ(cx->intrinsicCache[i].decl, nullptr);
        llvm::Function* f = cx->intrinsic(C::IntrinsicIndex(i));
        EXPECT_EQ(f->getName(), names[i]);
        EXPECT_EQ(f->getParent(), cx->module);
        // A second request returns the declaration already cached, not another one.
        EXPECT_EQ(cx->intrinsic(C::IntrinsicIndex(i)), f);
    }
    cx->beginModule("next", 1);
    // A new module starts with an empty cache, for the same reason as with the register intrinsic:
    // the old declarations belong to the module before.
    for (const C::IntrinsicEntry& e : cx->intrinsicCache) {
        EXPECT_EQ(e.decl, nullptr);
    }
    EXPECT_EQ(cx->intrinsic(C::FMulAdd64)->getParent(), cx->module);
    expectVerified();
}

// Writes a finished module to a file and compares it with the text printed from memory, character
// for character.
TEST_F(ContextTest, DumpLLWritesTheModule)
{
    enter(cluster({frag(Kind::STANDARD_FUNCTION, 1)}));
    returnToSelf();
    const std::string stem = scratchDir() + "/unit";
    cx->dumpLL(stem);
    std::ifstream in(stem + ".ll");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), moduleText(*cx));
    // Once the function has a body it prints as "define" with numbered parameters, unlike the
    // "declare" form with bare types.
    EXPECT_NE(text.str().find("define dso_local kvtcc void @entry1(ptr %0, ptr %1, ptr %2) #0"), std::string::npos)
        << text.str();
}

} // namespace
