// cfg-register-fit.cpp -- function types that calling convention 21 can
// pass in registers.
//
// The convention passes every value in a register and has no stack slots:
// a value it does not place goes on to the C rules, whose registers are
// taken by then, and so to the stack, which a function of the convention
// never has (its rsp stays at the ML frame base).  LLVM would stop only in
// its frame lowering, long after the translation.  So a function type
// whose integer and pointer values, or whose float values, outnumber the
// convention's registers is refused here, where the message can name the
// function or the call.  The refusal goes by the type alone, before any
// optimisation: a call in code that the optimiser removes (a case that no
// path takes), which LLVM would never lower, is refused all the same.
//
// The target row gives the counts: gpArgRegCount integer registers after
// the hardware registers, fpArgRegCount float registers.  The kind's extra
// values (Context::arg_info::count of them) come first and are all
// integers or pointers.  Every value of a unit is an integer of at most
// 64 bits, a pointer, a float or a double (sized-types.hpp), each taking
// one register.

#include "llvm/IR/DerivedTypes.h"

#include "cfg-gen.hpp"
#include "codegen-error.hpp"

namespace talvo::cfgcg {

void checkRegisterFit(const Context& cx, const llvm::FunctionType* type, CFG::frag_kind kind,
                      const llvm::Twine& what, const char* values)
{
    const Context::arg_info info = cx._getArgInfo(kind);
    const unsigned extra = static_cast<unsigned>(info.count());
    unsigned ints = 0;
    unsigned floats = 0;
    for (unsigned i = extra; i < type->getNumParams(); ++i) {
        (type->getParamType(i)->isFloatingPointTy() ? floats : ints) += 1;
    }
    const int intRegs = cx.regInfo.hwRegCount + cx.target->gpArgRegCount - static_cast<int>(extra);
    if (static_cast<int>(ints) > intRegs) {
        codegenFatal(what + " has " + llvm::Twine(ints) + " integer or pointer " + values + " after the " +
                     llvm::Twine(extra) + " extra ones of kind " + kindName(kind) +
                     "; convention 21 has registers for " + llvm::Twine(intRegs));
    }
    if (static_cast<int>(floats) > cx.target->fpArgRegCount) {
        codegenFatal(what + " has " + llvm::Twine(floats) + " floating-point " + values +
                     "; convention 21 has registers for " + llvm::Twine(cx.target->fpArgRegCount));
    }
}

} // namespace talvo::cfgcg
