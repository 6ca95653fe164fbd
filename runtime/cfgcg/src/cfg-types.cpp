// cfg-types.cpp -- the LLVM types of CFG types and of sized values.
//
// Labels and heap pointers are ML values, the opaque pointer type; a tagged
// value is a word integer; raw numbers take their sized types.

#include "cfg-codegen.hpp"
#include "context.hpp"
#include "operand-checks.hpp"
#include "sized-types.hpp"

namespace talvo::cfgcg {

llvm::IntegerType* sizedIntType(const Context& cx, int bits)
{
    switch (bits) {
    case 16:
        return cx.i16Type;
    case 32:
        return cx.i32Type;
    case 64:
        return cx.i64Type;
    default:
        return cx.i8Type;
    }
}

llvm::Type* sizedFloatType(const Context& cx, int bits)
{
    return cx.floatTypes[bits == 64 ? 1 : 0];
}

} // namespace talvo::cfgcg

using talvo::cfgcg::Context;

llvm::Type* CFG::LABt::codegen(Context* cxt)
{
    return cxt->mlValueType;
}

llvm::Type* CFG::PTRt::codegen(Context* cxt)
{
    return cxt->mlValueType;
}

llvm::Type* CFG::TAGt::codegen(Context* cxt)
{
    return cxt->wordIntType;
}

// A type may be made before any function of the cluster that uses it
// (its parameters'), so the message names no function.
llvm::Type* CFG::NUMt::codegen(Context* cxt)
{
    return talvo::cfgcg::checkedIntType(*cxt, "NUMt of " + llvm::Twine(size) + " bits", size);
}

llvm::Type* CFG::FLTt::codegen(Context* cxt)
{
    return talvo::cfgcg::sizedFloatType(*cxt, size);
}

std::vector<llvm::Type*> CFG::genTypes(Context* cxt, const std::vector<CFG::ty*>& tys)
{
    std::vector<llvm::Type*> out;
    out.reserve(tys.size());
    for (CFG::ty* t : tys) {
        out.push_back(t->codegen(cxt));
    }
    return out;
}
