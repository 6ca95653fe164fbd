// prim-arith.cpp -- the trapping operators (CFG_Prim::arith).
//
// IADD, ISUB and IMUL use the overflow intrinsics; IDIV and IREM test for
// the two divisions the hardware refuses, a zero divisor and the minimum
// over -1.  Either way the failing path branches to the cluster's overflow
// block, which raises Overflow through the frame's raise-Overflow entry
// with this path's allocation and store-list pointers, and the operation's
// result lives in a new block "ok", where the carrier's code goes on.  A
// division is never left to trap: the fault handler would raise Overflow
// from registers that LLVM may hold anything in mid-function, not the
// current allocation and store-list pointers.

#include <cmath>

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

#include "codegen-error.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "prim-support.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {
namespace {

// Branches to the overflow block when failed, else to a new "ok" block,
// where the insertion point goes.
void branchOnOverflow(Context& cx, llvm::Value* failed)
{
    llvm::BasicBlock* ok = llvm::BasicBlock::Create(cx, "ok", cx.curFn);
    llvm::BasicBlock* overflow = cx.getOverflowBB();
    cx.builder.CreateCondBr(failed, overflow, ok, cx.overflowWeights());
    cx.builder.SetInsertPoint(ok);
}

llvm::Value* withOverflowTest(Context& cx, Context::IntrinsicIndex index, llvm::Value* x, llvm::Value* y)
{
    llvm::Value* r = cx.builder.CreateCall(cx.intrinsic(index), {x, y});
    llvm::Value* result = cx.builder.CreateExtractValue(r, 0);
    branchOnOverflow(cx, cx.builder.CreateExtractValue(r, 1));
    return result;
}

llvm::Value* divisionWithTest(Context& cx, CFG_Prim::arithop op, int bits, llvm::Value* x, llvm::Value* y)
{
    llvm::IRBuilder<>& b = cx.builder;
    llvm::IntegerType* t = llvm::IntegerType::get(cx, static_cast<unsigned>(bits));
    llvm::Value* minOverMinusOne =
        b.CreateAnd(b.CreateICmpEQ(x, llvm::ConstantInt::get(t, llvm::APInt::getSignedMinValue(bits))),
                    b.CreateICmpEQ(y, llvm::ConstantInt::getSigned(t, -1)));
    branchOnOverflow(cx, b.CreateOr(b.CreateICmpEQ(y, llvm::ConstantInt::get(t, 0)), minOverMinusOne));
    return op == CFG_Prim::arithop::IDIV ? cx.createSDiv(x, y) : cx.createSRem(x, y);
}

} // namespace
} // namespace talvo::cfgcg

using talvo::cfgcg::Context;
namespace cg = talvo::cfgcg;

llvm::Value* CFG_Prim::ARITH::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "ARITH");
    if (size != 32 && size != 64) {
        cg::codegenFatal("ARITH of " + llvm::Twine(size) + " bits: trapping arithmetic is of 32 or 64 bits");
    }
    const std::string name = cg::sizedName("ARITH", size);
    llvm::Value* x = cg::sizedIntOperand(*cxt, name, args, 0, static_cast<unsigned>(size));
    llvm::Value* y = cg::sizedIntOperand(*cxt, name, args, 1, static_cast<unsigned>(size));
    const bool wide = size == 64;
    switch (oper) {
    case arithop::IADD:
        return cg::withOverflowTest(*cxt, wide ? Context::SAddOvfl64 : Context::SAddOvfl32, x, y);
    case arithop::ISUB:
        return cg::withOverflowTest(*cxt, wide ? Context::SSubOvfl64 : Context::SSubOvfl32, x, y);
    case arithop::IMUL:
        return cg::withOverflowTest(*cxt, wide ? Context::SMulOvfl64 : Context::SMulOvfl32, x, y);
    case arithop::IDIV:
    case arithop::IREM:
        return cg::divisionWithTest(*cxt, oper, size, x, y);
    }
    cg::codegenFatal("arithop " + llvm::Twine(static_cast<int>(oper)) + " is not one of 1 to 5");
}

// fptosi rounds toward zero.  A NaN or a value outside the integer's range
// gives the integer's minimum, as the hardware's conversion and floor_a do,
// where fptosi gives poison: the select never takes the poison.  Both bounds
// are powers of two, exact in either float type.
llvm::Value* CFG_Prim::FLOAT_TO_INT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "FLOAT_TO_INT");
    llvm::IRBuilder<>& b = cxt->builder;
    llvm::IntegerType* t = cg::intOpType(*cxt, "FLOAT_TO_INT to " + llvm::Twine(to) + " bits", to);
    llvm::Value* x = cg::floatOperand(*cxt, "FLOAT_TO_INT", args, 0);
    const unsigned bits = t->getBitWidth();
    const double bound = std::ldexp(1.0, static_cast<int>(bits) - 1);
    llvm::Value* inRange = b.CreateAnd(b.CreateFCmpOGE(x, llvm::ConstantFP::get(x->getType(), -bound)),
                                       b.CreateFCmpOLT(x, llvm::ConstantFP::get(x->getType(), bound)));
    return b.CreateSelect(inRange, b.CreateFPToSI(x, t),
                          llvm::ConstantInt::get(t, llvm::APInt::getSignedMinValue(bits)));
}
