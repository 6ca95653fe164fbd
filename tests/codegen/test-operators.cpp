// test-operators.cpp -- what the test operators emit.

#include "test-operators.hpp"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"

#include "context.hpp"

namespace talvo::cgtest {

llvm::Value* WordsEqual::codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a)
{
    // An integer comparison needs operands of one type, so both go through asInt first; at()
    // throws if an operand is missing.
    return cx->builder.CreateICmpEQ(cx->asInt(a.at(0)), cx->asInt(a.at(1)));
}

llvm::Value* Record::codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a)
{
    return cx->allocRecord(cx->builder.getInt64(desc), a);
}

llvm::Value* AddThenOk::codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a)
{
    llvm::Value* sum = cx->createAdd(a.at(0), a.at(1));
    llvm::BasicBlock* ok = llvm::BasicBlock::Create(*cx, "ok", cx->curFn);
    // The branch must be emitted before the insertion point moves, since it ends the old block.
    // Afterwards the builder stands in ok, so a caller has to go on from the builder's current
    // block and not from one it saved.
    cx->builder.CreateBr(ok);
    cx->builder.SetInsertPoint(ok);
    return sum;
}

llvm::Value* Add::codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a)
{
    return cx->createAdd(a.at(0), a.at(1));
}

llvm::Value* SetVar::codegen(cfgcg::Context* cx, const std::vector<llvm::Value*>& a)
{
    cx->setMLReg(cfgcg::CMRegId::varPtr, a.at(0));
    return nullptr;
}

} // namespace talvo::cgtest
