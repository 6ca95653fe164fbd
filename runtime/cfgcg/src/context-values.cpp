// context-values.cpp -- conversions between integers and pointers, the
// two-operand integer operations, and intrinsic declarations.
//
// An ML value is an opaque pointer, a raw integer an integer of its size;
// every conversion between them is an explicit ptrtoint or inttoptr.  The
// integer operations take pointers as word integers and carry no nuw, nsw
// or exact flag; constant operands fold.

#include "context.hpp"

#include "llvm/IR/Module.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

bool Context::castable(llvm::Type* src, llvm::Type* dst)
{
    return src == dst || (dst->isIntegerTy() && src->isPointerTy()) ||
           (dst->isPointerTy() && (src->isPointerTy() || src->isIntegerTy()));
}

llvm::Value* Context::castTy(llvm::Type* srcTy, llvm::Type* dstTy, llvm::Value* v)
{
    if (v->getType() == dstTy) {
        return v;
    }
    if (!castable(srcTy, dstTy)) {
        codegenFatal("no conversion from " + typeName(srcTy) + " to " + typeName(dstTy));
    }
    if (dstTy->isIntegerTy()) {
        return builder.CreatePtrToInt(v, dstTy);
    }
    return srcTy->isPointerTy() ? builder.CreateBitCast(v, dstTy) : builder.CreateIntToPtr(v, dstTy);
}

llvm::Value* Context::asPtr(llvm::Value* v)
{
    llvm::Type* t = v->getType();
    if (t->isPointerTy()) {
        return v;
    }
    if (t->isIntegerTy()) {
        return builder.CreateIntToPtr(v, ptrType);
    }
    codegenFatal("no conversion from " + typeName(t) + " to " + typeName(ptrType));
}

llvm::Value* Context::asInt(llvm::Value* v)
{
    return v->getType()->isPointerTy() ? builder.CreatePtrToInt(v, wordIntType) : v;
}

llvm::Value* Context::asInt(unsigned bits, llvm::Value* v)
{
    return v->getType()->isPointerTy() ? builder.CreatePtrToInt(v, llvm::IntegerType::get(*this, bits))
                                       : v;
}

llvm::Value* Context::createIntToPtr(llvm::Value* v)
{
    return builder.CreateIntToPtr(v, ptrType);
}

llvm::Value* Context::createPtrToInt(llvm::Value* v)
{
    return builder.CreatePtrToInt(v, wordIntType);
}

#define TALVO_INT_OP(name, op)                                          \
    llvm::Value* Context::name(llvm::Value* a, llvm::Value* b)          \
    {                                                                   \
        return builder.CreateBinOp(llvm::Instruction::op, asInt(a), asInt(b)); \
    }
TALVO_INT_OP(createAdd, Add)
TALVO_INT_OP(createSub, Sub)
TALVO_INT_OP(createMul, Mul)
TALVO_INT_OP(createSDiv, SDiv)
TALVO_INT_OP(createUDiv, UDiv)
TALVO_INT_OP(createSRem, SRem)
TALVO_INT_OP(createURem, URem)
TALVO_INT_OP(createShl, Shl)
TALVO_INT_OP(createAShr, AShr)
TALVO_INT_OP(createLShr, LShr)
TALVO_INT_OP(createOr, Or)
TALVO_INT_OP(createXor, Xor)
TALVO_INT_OP(createAnd, And)
#undef TALVO_INT_OP

llvm::Function* Context::_getIntrinsic(llvm::Intrinsic::ID id, llvm::Type* type) const
{
    return llvm::Intrinsic::getDeclaration(module, id, {type});
}

llvm::Function* Context::intrinsic(IntrinsicIndex index)
{
    IntrinsicEntry& e = intrinsicCache[index];
    if (e.decl == nullptr) {
        e.decl = _getIntrinsic(e.id, e.type);
    }
    return e.decl;
}

} // namespace talvo::cfgcg
