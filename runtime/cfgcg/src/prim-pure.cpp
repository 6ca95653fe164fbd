// prim-pure.cpp -- the operators without side effects (CFG_Prim::pure).
//
// PURE_ARITH treats its operands by the operation: the integer operations
// (ADD to AND) take both as integers of the operation's size and use the
// context's operations, without nuw, nsw or exact; the bit counts and the
// float intrinsics call the intrinsic of 32 bits (i32, float) for size 32
// and of 64 bits (i64, double) otherwise, with the operands as they are;
// the float operations use them as they are, without fast-math flags.
// PUREOP_17 and PUREOP_18 have no settled meaning and are refused.
//
// Each operand has the type its instruction needs or stops translation
// (operand-checks.hpp): an integer operation's operands are of its size,
// a float operation's of the sized float type, an intrinsic's of the
// variant called.

#include "llvm/IR/Constants.h"
#include "llvm/Support/ErrorHandling.h"

#include "codegen-error.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "prim-support.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {
namespace {

constexpr int kPureOpCount = 28;

const char* const kPureOpNames[kPureOpCount] = {
    "ADD", "SUB", "MUL", "SDIV", "SREM", "UDIV", "UREM", "SHL", "ASHR", "LSHR",
    "OR", "XOR", "AND", "CTPOP", "CTLZ", "CTTZ", "PUREOP_17", "PUREOP_18",
    "FADD", "FSUB", "FMUL", "FDIV", "FREM", "FMA", "FNEG", "FABS", "COPYSIGN", "SQRT",
};

using IntOp = llvm::Value* (Context::*)(llvm::Value*, llvm::Value*);

// ADD to AND, by pureop value - 1.
constexpr IntOp kIntOps[] = {
    &Context::createAdd, &Context::createSub, &Context::createMul, &Context::createSDiv,
    &Context::createSRem, &Context::createUDiv, &Context::createURem, &Context::createShl,
    &Context::createAShr, &Context::createLShr, &Context::createOr, &Context::createXor,
    &Context::createAnd,
};

// The intrinsic's variant of 32 bits for size 32, of 64 bits otherwise;
// the operands are of the type it takes (its first parameter's, the type
// it is overloaded on).
llvm::Function* intrinsicFor(Context& cx, const char* name, int size, Context::IntrinsicIndex narrow,
                             Context::IntrinsicIndex wide, const std::vector<llvm::Value*>& args)
{
    const Context::IntrinsicIndex index = size == 32 ? narrow : wide;
    llvm::Type* t = cx.intrinsicCache[index].type;
    const std::string op = sizedName(name, size);
    for (std::size_t i = 0; i < args.size(); ++i) {
        operandOf(cx, op, args, i, t);
    }
    return cx.intrinsic(index);
}

llvm::Value* callIntrinsic(Context& cx, const char* name, int size, Context::IntrinsicIndex narrow,
                           Context::IntrinsicIndex wide, const std::vector<llvm::Value*>& args)
{
    return cx.builder.CreateCall(intrinsicFor(cx, name, size, narrow, wide, args), args);
}

// llvm.ctlz and llvm.cttz with false: a zero operand gives the bit width,
// not poison.
llvm::Value* countZeros(Context& cx, const char* name, int size, Context::IntrinsicIndex narrow,
                        Context::IntrinsicIndex wide, const std::vector<llvm::Value*>& args)
{
    llvm::Function* fn = intrinsicFor(cx, name, size, narrow, wide, args);
    return cx.builder.CreateCall(fn, {args[0], cx.builder.getFalse()});
}

// The n operands of a float operation, of the sized float type.
void expectFloats(const Context& cx, const char* name, int size, const std::vector<llvm::Value*>& args,
                  std::size_t n)
{
    expectOperands(args, n, name);
    llvm::Type* t = sizedFloatType(cx, size);
    const std::string op = sizedName(name, size);
    for (std::size_t i = 0; i < args.size(); ++i) {
        operandOf(cx, op, args, i, t);
    }
}

// The integer operand of EXTEND and TRUNC, and its width.
unsigned intWidth(llvm::Value* v, const char* op)
{
    if (!v->getType()->isIntegerTy()) {
        codegenFatal(llvm::Twine(op) + " of an operand of type " + typeName(v->getType()));
    }
    return v->getType()->getIntegerBitWidth();
}

} // namespace
} // namespace talvo::cfgcg

using talvo::cfgcg::Context;
namespace cg = talvo::cfgcg;

llvm::Value* CFG_Prim::PURE_ARITH::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    const int op = static_cast<int>(oper);
    if (op < 1 || op > cg::kPureOpCount) {
        cg::codegenFatal("pureop " + llvm::Twine(op) + " is not one of 1 to " + llvm::Twine(cg::kPureOpCount));
    }
    const char* name = cg::kPureOpNames[op - 1];
    llvm::IRBuilder<>& b = cxt->builder;
    if (op <= static_cast<int>(pureop::AND)) {
        cg::expectOperands(args, 2, name);
        const std::string sized = cg::sizedName(name, size);
        const unsigned bits = cg::intOpBits(*cxt, sized, size);
        llvm::Value* x = cg::sizedIntOperand(*cxt, sized, args, 0, bits);
        return (cxt->*cg::kIntOps[op - 1])(x, cg::sizedIntOperand(*cxt, sized, args, 1, bits));
    }
    switch (oper) {
    case pureop::CTPOP:
        cg::expectOperands(args, 1, name);
        cg::intOpBits(*cxt, cg::sizedName(name, size), size);
        return cg::callIntrinsic(*cxt, name, size, Context::Ctpop32, Context::Ctpop64, args);
    case pureop::CTLZ:
        cg::expectOperands(args, 1, name);
        cg::intOpBits(*cxt, cg::sizedName(name, size), size);
        return cg::countZeros(*cxt, name, size, Context::Ctlz32, Context::Ctlz64, args);
    case pureop::CTTZ:
        cg::expectOperands(args, 1, name);
        cg::intOpBits(*cxt, cg::sizedName(name, size), size);
        return cg::countZeros(*cxt, name, size, Context::Cttz32, Context::Cttz64, args);
    case pureop::PUREOP_17:
    case pureop::PUREOP_18:
        cg::codegenFatal(llvm::Twine(name) + " has no translation");
    case pureop::FADD:
        cg::expectFloats(*cxt, name, size, args, 2);
        return b.CreateFAdd(args[0], args[1]);
    case pureop::FSUB:
        cg::expectFloats(*cxt, name, size, args, 2);
        return b.CreateFSub(args[0], args[1]);
    case pureop::FMUL:
        cg::expectFloats(*cxt, name, size, args, 2);
        return b.CreateFMul(args[0], args[1]);
    case pureop::FDIV:
        cg::expectFloats(*cxt, name, size, args, 2);
        return b.CreateFDiv(args[0], args[1]);
    case pureop::FREM:
        cg::expectFloats(*cxt, name, size, args, 2);
        return cg::exactRemainder(*cxt, args[0], args[1]);
    case pureop::FMA:
        cg::expectOperands(args, 3, name);
        return cg::callIntrinsic(*cxt, name, size, Context::FMulAdd32, Context::FMulAdd64, args);
    case pureop::FNEG:
        cg::expectFloats(*cxt, name, size, args, 1);
        return b.CreateFNeg(args[0]);
    case pureop::FABS:
        cg::expectOperands(args, 1, name);
        return cg::callIntrinsic(*cxt, name, size, Context::FAbs32, Context::FAbs64, args);
    case pureop::COPYSIGN:
        cg::expectOperands(args, 2, name);
        return cg::callIntrinsic(*cxt, name, size, Context::CopySign32, Context::CopySign64, args);
    case pureop::SQRT:
        cg::expectOperands(args, 1, name);
        return cg::callIntrinsic(*cxt, name, size, Context::Sqrt32, Context::Sqrt64, args);
    default:
        break;
    }
    llvm_unreachable("ADD to AND are translated above");
}

// An ML value is a word already, whatever the sizes say; the size it is
// extended to is still checked, as every integer size is.
llvm::Value* CFG_Prim::EXTEND::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "EXTEND");
    llvm::IntegerType* t = cg::intOpType(*cxt, "EXTEND to " + llvm::Twine(to) + " bits", to);
    llvm::Value* x = args[0];
    if (x->getType()->isPointerTy()) {
        return x;
    }
    const unsigned from = cg::intWidth(x, "EXTEND");
    if (t->getBitWidth() < from) {
        cg::codegenFatal("EXTEND of an i" + llvm::Twine(from) + " to " + llvm::Twine(t->getBitWidth()) + " bits");
    }
    return isSigned ? cxt->builder.CreateSExt(x, t) : cxt->builder.CreateZExt(x, t);
}

llvm::Value* CFG_Prim::TRUNC::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "TRUNC");
    llvm::IntegerType* t = cg::intOpType(*cxt, "TRUNC to " + llvm::Twine(to) + " bits", to);
    const unsigned from = cg::intWidth(args[0], "TRUNC");
    if (t->getBitWidth() > from) {
        cg::codegenFatal("TRUNC of an i" + llvm::Twine(from) + " to " + llvm::Twine(t->getBitWidth()) + " bits");
    }
    return cxt->builder.CreateTrunc(args[0], t);
}

llvm::Value* CFG_Prim::INT_TO_FLOAT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "INT_TO_FLOAT");
    return cxt->builder.CreateSIToFP(cg::intOperand(*cxt, "INT_TO_FLOAT", args, 0), cg::sizedFloatType(*cxt, to));
}

// A float's bits: a float of 32 or a double of 64 bits, the only widths of
// both an integer and a float.
llvm::Value* CFG_Prim::FLOAT_TO_BITS::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "FLOAT_TO_BITS");
    const std::string name = cg::sizedName("FLOAT_TO_BITS", size);
    llvm::Value* x = cg::operandOf(*cxt, name, args, 0, cg::floatOfWidth(*cxt, name, size));
    return cxt->builder.CreateBitCast(x, cg::sizedIntType(*cxt, size));
}

// A float of 64 bits is a double, of any other size a float: from an i64
// or an i32.
llvm::Value* CFG_Prim::BITS_TO_FLOAT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "BITS_TO_FLOAT");
    llvm::Type* t = cg::sizedFloatType(*cxt, size);
    llvm::Type* bits = llvm::IntegerType::get(*cxt, t->getPrimitiveSizeInBits().getFixedValue());
    llvm::Value* x = cg::operandOf(*cxt, cg::sizedName("BITS_TO_FLOAT", size), args, 0, bits);
    return cxt->builder.CreateBitCast(x, t);
}

llvm::Value* CFG_Prim::PURE_SUBSCRIPT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    return cg::loadSubscript(*cxt, args, "PURE_SUBSCRIPT");
}

llvm::Value* CFG_Prim::PURE_RAW_SUBSCRIPT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    return cg::loadRawSubscript(*cxt, kind, size, args, "PURE_RAW_SUBSCRIPT");
}

llvm::Value* CFG_Prim::RAW_SELECT::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 1, "RAW_SELECT");
    llvm::Type* elem = cg::rawElemType(*cxt, kind, size, "RAW_SELECT");
    llvm::Value* at = cg::byteAddr(*cxt, cg::ptrOperand(*cxt, "RAW_SELECT", args, 0),
                                   llvm::ConstantInt::getSigned(cxt->wordIntType, offset));
    return cxt->builder.CreateAlignedLoad(elem, at, cg::rawAlign(size, "RAW_SELECT"));
}
