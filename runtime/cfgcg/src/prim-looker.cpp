// prim-looker.cpp -- the loads (CFG_Prim::looker).
//
// No load is volatile or carries metadata: a mutable object's contents may
// change between two loads only by a store that LLVM sees.  The handler
// and var registers are read by the register model's rule (on x86_64 from
// their frame slots).

#include "llvm/IR/Constants.h"

#include "context.hpp"
#include "operand-checks.hpp"
#include "prim-support.hpp"

using talvo::cfgcg::Context;
using talvo::cfgcg::CMRegId;
namespace cg = talvo::cfgcg;

llvm::Value* CFG_Prim::DEREF::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "DEREF");
    return cxt->builder.CreateLoad(cxt->mlValueType, cg::ptrOperand(*cxt, "DEREF", args, 0));
}

llvm::Value* CFG_Prim::SUBSCRIPT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    return cg::loadSubscript(*cxt, args, "SUBSCRIPT");
}

llvm::Value* CFG_Prim::RAW_SUBSCRIPT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    return cg::loadRawSubscript(*cxt, kind, size, args, "RAW_SUBSCRIPT");
}

llvm::Value* CFG_Prim::RAW_LOAD::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "RAW_LOAD");
    llvm::Type* elem = cg::rawElemType(*cxt, kind, size, "RAW_LOAD");
    llvm::Value* at = cg::byteAddr(*cxt, cg::ptrOperand(*cxt, "RAW_LOAD", args, 0),
                                   cg::intOperand(*cxt, "RAW_LOAD", args, 1));
    return cxt->builder.CreateAlignedLoad(elem, at, cg::rawAlign(size, "RAW_LOAD"));
}

llvm::Value* CFG_Prim::GET_HDLR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 0, "GET_HDLR");
    return cxt->getMLReg(CMRegId::exnPtr);
}

llvm::Value* CFG_Prim::GET_VAR::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 0, "GET_VAR");
    return cxt->getMLReg(CMRegId::varPtr);
}
