// prim-frem.cpp -- the float remainder (FREM), exact as fmod computes it.
//
// LLVM lowers its frem to a call of the C library's fmod or fmodf, and
// generated code may refer to no external symbol.  The x87 instruction
// fprem computes the same remainder exactly (the quotient truncated toward
// zero, the result with the dividend's sign), but it reduces the
// dividend's exponent by at most 63 per step and sets C2 of the status
// word while the reduction is partial, so it runs in a loop until C2 is
// clear.  Loading a float or double into an x87 register is exact, and so
// is storing the result back, since the exact remainder is representable in
// the operands' type; the x87 precision control does not affect fprem.
// NaNs, infinities and a zero divisor give NaN (or the dividend, for an
// infinite divisor), as fmod does; the x87 exceptions stay masked.
//
// The asm takes x in st(0), which it replaces by the result, and y in
// st(1), which it leaves for LLVM's x87 stackifier to pop.  The loop label
// is a numbered local label, so copies of the asm in one function do not
// clash.

#include "llvm/IR/InlineAsm.h"

#include "context.hpp"
#include "prim-support.hpp"

namespace talvo::cfgcg {

llvm::Value* exactRemainder(Context& cx, llvm::Value* x, llvm::Value* y)
{
    llvm::Type* t = x->getType();
    auto* type = llvm::FunctionType::get(t, {t, t}, /*isVarArg=*/false);
    llvm::InlineAsm* fpremLoop = llvm::InlineAsm::get(
        type,
        "1:\n\tfprem\n\tfnstsw %ax\n\ttestb $$4, %ah\n\tjnz 1b",
        "={st},0,{st(1)},~{ax},~{fpsr},~{flags},~{dirflag}",
        /*hasSideEffects=*/false);
    return cx.builder.CreateCall(type, fpremLoop, {x, y});
}

} // namespace talvo::cfgcg
