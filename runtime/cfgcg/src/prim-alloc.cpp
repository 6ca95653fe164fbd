// prim-alloc.cpp -- the allocation operators (CFG_Prim::alloc): objects
// built at the allocation pointer.
//
// Every operator stores the object's descriptor at the allocation pointer
// (RAW_ALLOC only when it has one), gives the address of the word after it
// as the object (an ML value) and moves the allocation pointer past the
// object.  The pointer stays a multiple of the word size: the collector and
// the next allocation rely on it.  No heap-limit test is made here; the
// unit has made one (LIMIT) that covers the object.

#include "llvm/IR/Constants.h"

#include "codegen-error.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "prim-support.hpp"

namespace talvo::cfgcg {
namespace {

// Word i after ap, word-indexed by an i32 constant.
llvm::Value* wordAfter(Context& cx, llvm::Value* ap, int i)
{
    return cx.builder.CreateInBoundsGEP(cx.mlValueType, ap, cx.builder.getInt32(i));
}

int64_t roundUp(int64_t n, int64_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace
} // namespace talvo::cfgcg

using talvo::cfgcg::Context;
using talvo::cfgcg::CMRegId;
namespace cg = talvo::cfgcg;

// A one-field object whose descriptor is computed at run time.
llvm::Value* CFG_Prim::SPECIAL::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 2, "SPECIAL");
    llvm::Value* desc = cg::wordOperand(*cxt, "SPECIAL", args, 0);
    return cxt->allocRecord(desc, {cg::ptrOperand(*cxt, "SPECIAL", args, 1)});
}

llvm::Value* CFG_Prim::RECORD::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    std::vector<llvm::Value*> fields;
    fields.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        fields.push_back(cg::ptrOperand(*cxt, "RECORD", args, i));
    }
    return cxt->allocRecord(cg::descriptorWord(*cxt, desc, "RECORD"), fields);
}

// Fields lie at offsets that are multiples of their own sizes, in order;
// the object takes whole words.  Fields of 32, 64 and 16 bits lie at
// offsets 0, 8 and 16 and the object takes 24 bytes after its descriptor.
llvm::Value* CFG_Prim::RAW_RECORD::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    if (args.size() != fields.size()) {
        cg::codegenFatal("RAW_RECORD of " + llvm::Twine(fields.size()) + " fields given " +
                         llvm::Twine(args.size()) + " operands");
    }
    for (const raw_ty* f : fields) {
        if (f->size != 8 && f->size != 16 && f->size != 32 && f->size != 64) {
            cg::codegenFatal("RAW_RECORD field of " + llvm::Twine(f->size) +
                             " bits: fields are of 8, 16, 32 or 64 bits");
        }
    }
    llvm::IRBuilder<>& b = cxt->builder;
    llvm::Value* ap = cxt->getMLReg(CMRegId::allocPtr);
    b.CreateAlignedStore(cg::descriptorWord(*cxt, desc, "RAW_RECORD"), ap, llvm::Align(cxt->wordBytes));
    llvm::Value* obj = cxt->asPtr(cg::wordAfter(*cxt, ap, 1));

    int64_t offset = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int bytes = fields[i]->size / 8;
        offset = cg::roundUp(offset, bytes);
        llvm::Value* at = cg::byteAddr(*cxt, obj, b.getInt32(static_cast<uint32_t>(offset)));
        cg::storeRaw(*cxt, args[i], at, fields[i]->size, "RAW_RECORD field");
        offset += bytes;
    }
    const int64_t end = cg::roundUp(offset, cxt->wordBytes);
    cxt->setMLReg(CMRegId::allocPtr, cg::byteAddr(*cxt, obj, b.getInt32(static_cast<uint32_t>(end))));
    return obj;
}

// A raw object of len bytes, for the program to fill.  With a descriptor
// and an alignment above the word size, the descriptor moves up so that
// the object's address is a multiple of the alignment: for an 8-aligned ap
// and an alignment a that is a power of two, ap | (a - 8) is the lowest
// address at or above ap that lies 8 below a multiple of a.  The length is
// rounded up to whole words.
llvm::Value* CFG_Prim::RAW_ALLOC::codegen(Context* cxt, const std::vector<llvm::Value*>& args)
{
    cg::expectOperands(args, 0, "RAW_ALLOC");
    if (len < 0) {
        cg::codegenFatal("RAW_ALLOC of " + llvm::Twine(len) + " bytes");
    }
    llvm::IRBuilder<>& b = cxt->builder;
    const int w = cxt->wordBytes;
    llvm::Value* ap = cxt->getMLReg(CMRegId::allocPtr);
    if (desc.has_value()) {
        if (align > w) {
            if (!llvm::isPowerOf2_64(static_cast<uint64_t>(align))) {
                cg::codegenFatal("RAW_ALLOC aligned to " + llvm::Twine(align) +
                                 " bytes: an alignment is a power of two");
            }
            ap = cxt->createIntToPtr(cxt->createOr(cxt->createPtrToInt(ap),
                                                   llvm::ConstantInt::get(cxt->wordIntType, align - w)));
        }
        llvm::Constant* d = cg::descriptorWord(*cxt, *desc, "RAW_ALLOC");
        b.CreateAlignedStore(llvm::ConstantExpr::getIntToPtr(d, cxt->ptrType), ap, llvm::Align(w));
    }
    llvm::Value* obj = cg::wordAfter(*cxt, ap, 1);
    const int64_t size = cg::roundUp(len, w) + w;
    cxt->setMLReg(CMRegId::allocPtr,
                  cg::byteAddr(*cxt, ap, llvm::ConstantInt::get(cxt->wordIntType, size)));
    return obj;
}
