// prim-setter.cpp -- the stores (CFG_Prim::setter) and the store list.
//
// A store that may put a heap pointer into a mutable object (UPDATE,
// ASSIGN) first adds a store-list cell for the slot (recordStore): the
// next minor collection finds the slots of older objects that may point
// into the allocation space through the list alone.  The unboxed and raw
// stores write no pointer and add no cell.  The handler and var registers
// are written by the register model's rule (on x86_64 to their frame
// slots).  A setter gives no value; its carrier does not use the result.

#include "llvm/IR/Constants.h"

#include "context.hpp"
#include "prim-codegen.hpp"
#include "prim-support.hpp"

using talvo::cfgcg::Context;
using talvo::cfgcg::CMRegId;
namespace cg = talvo::cfgcg;

void CFG_Prim::recordStore(Context* cxt, llvm::Value* addr)
{
    llvm::IRBuilder<>& b = cxt->builder;
    const llvm::Align align(cxt->wordBytes);
    llvm::Value* ap = cxt->getMLReg(CMRegId::allocPtr);
    llvm::Value* sp = cxt->getMLReg(CMRegId::storePtr);
    b.CreateAlignedStore(cxt->asPtr(addr), ap, align);
    b.CreateAlignedStore(cxt->asPtr(sp), b.CreateInBoundsGEP(cxt->mlValueType, ap, b.getInt32(1)), align);
    cxt->setMLReg(CMRegId::storePtr, ap);
    cxt->setMLReg(CMRegId::allocPtr, b.CreateInBoundsGEP(cxt->mlValueType, ap, b.getInt32(2)));
}

namespace {

void storeWord(Context* cxt, llvm::Value* v, llvm::Value* addr)
{
    cxt->builder.CreateAlignedStore(v, addr, llvm::Align(cxt->wordBytes));
}

} // namespace

llvm::Value* CFG_Prim::UNBOXED_UPDATE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "UNBOXED_UPDATE");
    storeWord(cxt, cxt->asPtr(args[2]), cg::wordAddr(*cxt, args[0], args[1]));
    return nullptr;
}

llvm::Value* CFG_Prim::UPDATE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "UPDATE");
    llvm::Value* slot = cg::wordAddr(*cxt, args[0], args[1]);
    recordStore(cxt, slot);
    storeWord(cxt, cxt->asPtr(args[2]), slot);
    return nullptr;
}

llvm::Value* CFG_Prim::UNBOXED_ASSIGN::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "UNBOXED_ASSIGN");
    storeWord(cxt, cxt->asInt(args[1]), cxt->asPtr(args[0]));
    return nullptr;
}

llvm::Value* CFG_Prim::ASSIGN::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "ASSIGN");
    recordStore(cxt, args[0]);
    storeWord(cxt, cxt->asPtr(args[1]), cxt->asPtr(args[0]));
    return nullptr;
}

llvm::Value* CFG_Prim::RAW_UPDATE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "RAW_UPDATE");
    llvm::Value* at = cg::elemAddr(*cxt, cg::rawElemType(*cxt, kind, size), args[0], args[1]);
    cg::storeRaw(*cxt, args[2], at, size, "RAW_UPDATE");
    return nullptr;
}

llvm::Value* CFG_Prim::RAW_STORE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "RAW_STORE");
    cg::storeRaw(*cxt, args[2], cg::byteAddr(*cxt, args[0], args[1]), size, "RAW_STORE");
    return nullptr;
}

llvm::Value* CFG_Prim::SET_HDLR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "SET_HDLR");
    cxt->setMLReg(CMRegId::exnPtr, args[0]);
    return nullptr;
}

llvm::Value* CFG_Prim::SET_VAR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "SET_VAR");
    cxt->setMLReg(CMRegId::varPtr, args[0]);
    return nullptr;
}
