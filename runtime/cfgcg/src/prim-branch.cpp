// prim-branch.cpp -- the tests (CFG_Prim::branch), each an i1 condition for
// its BRANCH.
//
// LIMIT compares with the limit as R14 holds it at the test, never with a
// value kept from earlier: a signal handler zeroes R14 to make the next
// test fail (Context::_readLimitReg).

#include "llvm/IR/Constants.h"

#include "codegen-error.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "prim-codegen.hpp"
#include "prim-support.hpp"
#include "sized-types.hpp"

using talvo::cfgcg::Context;
using talvo::cfgcg::CMRegId;
using Pred = llvm::CmpInst::Predicate;
namespace cg = talvo::cfgcg;

const Pred CFG_Prim::ICmpMap[12] = {
    Pred::ICMP_SGT, Pred::ICMP_UGT,  // GT
    Pred::ICMP_SGE, Pred::ICMP_UGE,  // GE
    Pred::ICMP_SLT, Pred::ICMP_ULT,  // LT
    Pred::ICMP_SLE, Pred::ICMP_ULE,  // LE
    Pred::ICMP_EQ,  Pred::ICMP_EQ,   // EQ
    Pred::ICMP_NE,  Pred::ICMP_NE,   // NE
};

// Value 3 (F_ONE) is ONE and value 13 UNO, the one non-trivial predicate
// that no other value names.
const Pred CFG_Prim::FCmpMap[14] = {
    Pred::FCMP_OEQ, Pred::FCMP_UNE, Pred::FCMP_ONE, Pred::FCMP_ORD, Pred::FCMP_OGT,
    Pred::FCMP_OGE, Pred::FCMP_UGT, Pred::FCMP_UGE, Pred::FCMP_OLT, Pred::FCMP_OLE,
    Pred::FCMP_ULT, Pred::FCMP_ULE, Pred::FCMP_UNO, Pred::FCMP_UEQ,
};

llvm::Value* CFG_Prim::CMP::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "CMP");
    const int op = static_cast<int>(oper);
    if (op < 1 || op > 6) {
        cg::codegenFatal("cmpop " + llvm::Twine(op) + " is not one of 1 to 6");
    }
    const std::string name = cg::sizedName("CMP", size);
    const unsigned bits = cg::intOpBits(*cxt, name, size);
    llvm::Value* x = cg::sizedIntOperand(*cxt, name, args, 0, bits);
    llvm::Value* y = cg::sizedIntOperand(*cxt, name, args, 1, bits);
    return cxt->builder.CreateICmp(ICmpMap[2 * (op - 1) + (isSigned ? 0 : 1)], x, y);
}

llvm::Value* CFG_Prim::FCMP::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "FCMP");
    const int op = static_cast<int>(oper);
    if (op < 1 || op > 14) {
        cg::codegenFatal("fcmpop " + llvm::Twine(op) + " is not one of 1 to 14");
    }
    // The size is not read: the operands are two floats of one type.
    llvm::Value* x = cg::floatOperand(*cxt, "FCMP", args, 0);
    return cxt->builder.CreateFCmp(FCmpMap[op - 1], x, cg::operandOf(*cxt, "FCMP", args, 1, x->getType()));
}

llvm::Value* CFG_Prim::FSGN::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "FSGN");
    const std::string name = cg::sizedName("FSGN", size);
    llvm::Value* x = cg::operandOf(*cxt, name, args, 0, cg::floatOfWidth(*cxt, name, size));
    llvm::IntegerType* t = cg::sizedIntType(*cxt, size);
    return cxt->builder.CreateICmpSLT(cxt->builder.CreateBitCast(x, t), llvm::ConstantInt::get(t, 0));
}

llvm::Value* CFG_Prim::PEQL::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "PEQL");
    llvm::Value* x = cg::wordOperand(*cxt, "PEQL", args, 0);
    return cxt->builder.CreateICmpEQ(x, cg::wordOperand(*cxt, "PEQL", args, 1));
}

llvm::Value* CFG_Prim::PNEQ::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "PNEQ");
    llvm::Value* x = cg::wordOperand(*cxt, "PNEQ", args, 0);
    return cxt->builder.CreateICmpNE(x, cg::wordOperand(*cxt, "PNEQ", args, 1));
}

// True when allocating `amount` bytes must wait for the collector: every
// test lets the code allocate heapSlopBytes past the allocation pointer
// (the runtime keeps more than that between the limit and the end of the
// allocation space), so only the excess moves the compared pointer.
llvm::Value* CFG_Prim::LIMIT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 0, "LIMIT");
    const unsigned slop = static_cast<unsigned>(cxt->target->heapSlopBytes);
    llvm::Value* ap = cxt->getMLReg(CMRegId::allocPtr);
    llvm::Value* p = amount > slop
                         ? cxt->createAdd(ap, llvm::ConstantInt::get(cxt->wordIntType, amount - slop))
                         : cxt->asInt(ap);
    return cxt->builder.CreateICmpUGT(p, cxt->asInt(cxt->_readLimitReg()));
}
