// prim-setter.cpp -- the stores (CFG_Prim::setter) and the store list.
//
// A store that may put a heap pointer into a mutable object (UPDATE,
// ASSIGN) first adds a store-list cell for the slot (recordStore): the
// next minor collection finds the slots of older objects that may point
// into the allocation space through the list alone.  The unboxed and raw
// stores write no pointer and add no cell.  The handler and var registers
// are written by the register model's rule (on x86_64 to their frame
// slots); each holds an ML value, a tagged integer as well as a pointer.
// A setter gives no value; its carrier does not use the result.

#include "llvm/IR/Constants.h"

#include "context.hpp"
#include "operand-checks.hpp"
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
    llvm::Value* slot = cg::wordAddr(*cxt, cg::ptrOperand(*cxt, "UNBOXED_UPDATE", args, 0),
                                     cg::intOperand(*cxt, "UNBOXED_UPDATE", args, 1));
    storeWord(cxt, cg::ptrOperand(*cxt, "UNBOXED_UPDATE", args, 2), slot);
    return nullptr;
}

llvm::Value* CFG_Prim::UPDATE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "UPDATE");
    llvm::Value* slot =
        cg::wordAddr(*cxt, cg::ptrOperand(*cxt, "UPDATE", args, 0), cg::intOperand(*cxt, "UPDATE", args, 1));
    recordStore(cxt, slot);
    storeWord(cxt, cg::ptrOperand(*cxt, "UPDATE", args, 2), slot);
    return nullptr;
}

llvm::Value* CFG_Prim::UNBOXED_ASSIGN::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "UNBOXED_ASSIGN");
    llvm::Value* cell = cg::ptrOperand(*cxt, "UNBOXED_ASSIGN", args, 0);
    storeWord(cxt, cg::wordOperand(*cxt, "UNBOXED_ASSIGN", args, 1), cell);
    return nullptr;
}

llvm::Value* CFG_Prim::ASSIGN::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "ASSIGN");
    llvm::Value* cell = cg::ptrOperand(*cxt, "ASSIGN", args, 0);
    recordStore(cxt, cell);
    storeWord(cxt, cg::ptrOperand(*cxt, "ASSIGN", args, 1), cell);
    return nullptr;
}

llvm::Value* CFG_Prim::RAW_UPDATE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "RAW_UPDATE");
    llvm::Type* elem = cg::rawElemType(*cxt, kind, size, "RAW_UPDATE");
    llvm::Value* at = cg::elemAddr(*cxt, elem, cg::ptrOperand(*cxt, "RAW_UPDATE", args, 0),
                                   cg::intOperand(*cxt, "RAW_UPDATE", args, 1));
    cg::storeRaw(*cxt, args[2], at, size, "RAW_UPDATE");
    return nullptr;
}

llvm::Value* CFG_Prim::RAW_STORE::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 3, "RAW_STORE");
    llvm::Value* at = cg::byteAddr(*cxt, cg::ptrOperand(*cxt, "RAW_STORE", args, 0),
                                   cg::intOperand(*cxt, "RAW_STORE", args, 1));
    cg::storeRaw(*cxt, args[2], at, size, "RAW_STORE");
    return nullptr;
}

llvm::Value* CFG_Prim::SET_HDLR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "SET_HDLR");
    cxt->setMLReg(CMRegId::exnPtr, cg::mlValueOperand(*cxt, "SET_HDLR", args, 0));
    return nullptr;
}

llvm::Value* CFG_Prim::SET_VAR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "SET_VAR");
    cxt->setMLReg(CMRegId::varPtr, cg::mlValueOperand(*cxt, "SET_VAR", args, 0));
    return nullptr;
}
