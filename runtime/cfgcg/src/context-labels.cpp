// context-labels.cpp -- code addresses as ML values.
//
// A label is a private alias of the function, so the assembler resolves it
// PC-relatively inside the emitted code and the value is right wherever the
// code is copied.  A target without PC-relative addressing adds the
// distance from the current function to its base pointer instead.

#include "context.hpp"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalAlias.h"

namespace talvo::cfgcg {

llvm::GlobalAlias* Context::createGlobalAlias(llvm::Type* valueType, const llvm::Twine& name,
                                              llvm::Constant* aliasee)
{
    llvm::GlobalAlias* alias = llvm::GlobalAlias::create(
        valueType, 0, llvm::GlobalValue::PrivateLinkage, name, aliasee, module);
    alias->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
    return alias;
}

namespace {

// inttoptr(ptrtoint a - ptrtoint b) as an ML value.
llvm::Constant* distance(Context& cx, llvm::Constant* a, llvm::Constant* b)
{
    llvm::Constant* d = llvm::ConstantExpr::getSub(llvm::ConstantExpr::getPtrToInt(a, cx.wordIntType),
                                                   llvm::ConstantExpr::getPtrToInt(b, cx.wordIntType));
    return llvm::ConstantExpr::getIntToPtr(d, cx.mlValueType);
}

} // namespace

llvm::Value* Context::evalLabel(llvm::Function* fn)
{
    if (target->pcRelative) {
        llvm::Constant* addr = llvm::ConstantExpr::getIntToPtr(
            llvm::ConstantExpr::getSub(llvm::ConstantExpr::getPtrToInt(fn, wordIntType),
                                       llvm::ConstantInt::get(wordIntType, 0)),
            mlValueType);
        return createGlobalAlias(wordIntType, fn->getName() + "_alias", addr);
    }
    llvm::Value* v = createAdd(regState.basePtrVal, labelDiff(fn, curFn));
    return v->getType() == mlValueType ? v : builder.CreateIntToPtr(v, mlValueType);
}

llvm::Constant* Context::labelDiff(llvm::Function* f, llvm::Function* g)
{
    return createGlobalAlias(wordIntType, f->getName() + "_sub_" + g->getName(), distance(*this, f, g));
}

llvm::Constant* Context::blockDiff(llvm::BasicBlock* block)
{
    return createGlobalAlias(wordIntType, block->getName() + "_sub_" + curFn->getName(),
                             distance(*this, llvm::BlockAddress::get(curFn, block), curFn));
}

} // namespace talvo::cfgcg
