// cfg-stm-split.cpp -- the statements that split a path: SWITCH on an
// index and BRANCH on a test.
//
// A split ends its block and leaves each case or arm pending with the
// machine-register values at the split (PendingArms, cfg-stm-walk.cpp).

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"

#include "cfg-gen.hpp"
#include "codegen-error.hpp"

namespace talvo::cfgcg {

namespace {

// The index as an i32: a wider integer is cut, a narrower one zero-extended
// (an index is counted from 0).
llvm::Value* switchIndex(Context* cx, CFG::exp* arg)
{
    llvm::Value* v = cx->asInt(arg->codegen(cx));
    if (!v->getType()->isIntegerTy()) {
        codegenFatal("switch in " + whereName(cx) + ": the index is " + typeName(v->getType()) +
                     ", not an integer");
    }
    return cx->builder.CreateZExtOrTrunc(v, cx->i32Type);
}

} // namespace

// Case i goes to the i-th case's block; any other index to a block of the
// switch's own that holds only unreachable.
CFG::stm* genSwitch(Context* cx, CFG::SWITCH* s, PendingArms& arms)
{
    llvm::Value* index = switchIndex(cx, s->arg);
    llvm::BasicBlock* from = cx->builder.GetInsertBlock();
    llvm::BasicBlock* impossible = llvm::BasicBlock::Create(*cx, "impossible", cx->curFn);
    cx->builder.SetInsertPoint(impossible);
    cx->builder.CreateUnreachable();
    cx->builder.SetInsertPoint(from);
    llvm::SwitchInst* sw =
        cx->builder.CreateSwitch(index, impossible, static_cast<unsigned>(s->cases.size()));
    for (std::size_t i = 0; i < s->cases.size(); ++i) {
        sw->addCase(cx->builder.getInt32(static_cast<uint32_t>(i)), s->cases[i]->block);
    }
    for (auto it = s->cases.rbegin(); it != s->cases.rend(); ++it) {
        arms.add(*it);
    }
    return nullptr;
}

// The probability is the true arm's, in thousandths; 0 gives no estimate.
CFG::stm* genBranch(Context* cx, CFG::BRANCH* s, PendingArms& arms)
{
    llvm::Value* cond = s->oper->codegen(cx, genExps(cx, s->args));
    cx->builder.CreateCondBr(cond, s->ifTrue->block, s->ifFalse->block,
                             s->prob != 0 ? cx->branchProb(s->prob) : nullptr);
    arms.add(s->ifFalse);
    arms.add(s->ifTrue);
    return nullptr;
}

} // namespace talvo::cfgcg
