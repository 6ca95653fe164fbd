// prim-support.cpp -- what the translations of the CFG_Prim operators
// share.

#include "prim-support.hpp"

#include <cstdint>

#include "llvm/IR/Constants.h"

#include "codegen-error.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {

// Checks operand counts, computes element addresses and builds the loads and raw stores that
// operator translations have in common. The two subscript loads check the count first, since they
// then take the object and index by position, form an inbounds address through a helper and load
// from it. Raw accesses derive both type and alignment from the operator's bit size. A wrong
// count, a size with no alignment or a store of the wrong width ends in codegenFatal.
void expectOperands(const std::vector<llvm::Value*>& args, std::size_t n, const char* op)
{
    if (args.size() != n) {
        codegenFatal(llvm::Twine(op) + " takes " + llvm::Twine(n) + " operands, given " +
                     llvm::Twine(args.size()));
    }
}

// ---- raw elements ----

llvm::Type* rawElemType(Context& cx, CFG_Prim::numkind kind, int bits, const char* op)
{
    return kind == CFG_Prim::numkind::INT ? static_cast<llvm::Type*>(intOpType(cx, sizedName(op, bits), bits))
                                          : sizedFloatType(cx, bits);
}

llvm::MaybeAlign rawAlign(int bits, const char* op)
{
    // The division below would give zero bytes for these sizes, and zero is no valid llvm::Align.
    // From 8 on, 64 bits give 8 bytes, while 24 give 3 and stop translation.
    if (bits < 8) {
        return llvm::MaybeAlign();
    }
    const uint64_t bytes = static_cast<uint64_t>(bits) / 8;
    if (!llvm::isPowerOf2_64(bytes)) {
        codegenFatal(llvm::Twine(op) + " of " + llvm::Twine(bits) +
                     " bits: a raw access is of a power of two bytes");
    }
    return llvm::Align(bytes);
}

// ---- addresses and loads ----

llvm::Value* wordAddr(Context& cx, llvm::Value* obj, llvm::Value* index)
{
    return cx.builder.CreateInBoundsGEP(cx.mlValueType, cx.asPtr(obj), index);
}

llvm::Value* byteAddr(Context& cx, llvm::Value* obj, llvm::Value* offset)
{
    return cx.builder.CreateInBoundsGEP(cx.i8Type, cx.asPtr(obj), offset);
}

llvm::Value* elemAddr(Context& cx, llvm::Type* elem, llvm::Value* obj, llvm::Value* index)
{
    return cx.builder.CreateInBoundsGEP(elem, cx.asPtr(obj), index);
}

llvm::Value* loadSubscript(Context& cx, const std::vector<llvm::Value*>& args, const char* op)
{
    expectOperands(args, 2, op);
    llvm::Value* obj = ptrOperand(cx, op, args, 0);
    return cx.builder.CreateLoad(cx.mlValueType, wordAddr(cx, obj, asIntOperand(cx, op, args, 1)));
}

llvm::Value* loadRawSubscript(Context& cx, CFG_Prim::numkind kind, int bits,
                              const std::vector<llvm::Value*>& args, const char* op)
{
    expectOperands(args, 2, op);
    // One type both scales the index and is loaded, so index 3 of 32-bit elements reads the 4
    // bytes at offset 12.
    llvm::Type* elem = rawElemType(cx, kind, bits, op);
    llvm::Value* at = elemAddr(cx, elem, ptrOperand(cx, op, args, 0), intOperand(cx, op, args, 1));
    return cx.builder.CreateAlignedLoad(elem, at, rawAlign(bits, op));
}

// ---- descriptors and raw stores ----

llvm::ConstantInt* descriptorWord(Context& cx, const asdl::integer& desc, const char* op)
{
    uint64_t word = 0;
    // A true result from toUInt64 counts as out of range, so word is used only after both tests
    // pass.
    if (desc.isNegative() || desc.toUInt64(word)) {
        codegenFatal(llvm::Twine(op) + " descriptor " + desc.toString() + " is outside 0 to 2^64 - 1");
    }
    return llvm::ConstantInt::get(cx.wordIntType, word, /*isSigned=*/false);
}

namespace {

unsigned valueBits(const Context& cx, llvm::Type* t)
{
    // LLVM reports a primitive size of 0 for pointers, so their width comes from the target:
    // 8-byte words give 64.
    if (t->isPointerTy()) {
        return static_cast<unsigned>(cx.wordBytes) * 8;
    }
    return static_cast<unsigned>(t->getPrimitiveSizeInBits().getFixedValue());
}

} // namespace

void storeRaw(Context& cx, llvm::Value* v, llvm::Value* addr, int bits, const char* what)
{
    llvm::Type* t = v->getType();
    if (bits < 0 || valueBits(cx, t) != static_cast<unsigned>(bits)) {
        codegenFatal(llvm::Twine(what) + " of " + llvm::Twine(bits) + " bits given an operand of type " +
                     typeName(t));
    }
    const llvm::MaybeAlign align = t->isPointerTy() ? llvm::Align(cx.wordBytes) : rawAlign(bits, what);
    cx.builder.CreateAlignedStore(v, addr, align);
}

} // namespace talvo::cfgcg
