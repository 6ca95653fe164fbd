// cfg-shapes.hpp -- for tests: the standard shapes of ML code in CFG form,
// on top of cfg-build.hpp.
//
// A STANDARD_FUNCTION is entered with seven values, in the order of the
// ML registers after the three hardware ones: the link (the function's own
// code address), the closure, the continuation, three callee-saves and the
// argument.  A STANDARD_CONTINUATION is entered with five: the
// continuation, the callee-saves and the result (the link and closure
// positions hold placeholders that it does not see).  A call passes the
// seven; a return throws to the continuation with the five.
//
//   StdNames n = stdNames(11);                    // names 11 to 17
//   CFG::frag* f = stdFunction(1, n, stdReturn(n, var(n.arg)));   // identity

#pragma once

#include <array>

#include "cfg.hpp"

namespace talvo::cfgtest {

/// The names that a standard entry binds, in register order.
struct StdNames {
    LambdaVar::lvar link;
    LambdaVar::lvar closure;
    LambdaVar::lvar cont;
    std::array<LambdaVar::lvar, 3> calleeSaves;
    LambdaVar::lvar arg;
};

/// Seven consecutive names from `first`, in register order.
StdNames stdNames(LambdaVar::lvar first);

CFG::VAR* var(LambdaVar::lvar name);
/// VARs of the seven names, in register order: the arguments of a call
/// that passes on what the function was entered with.
std::array<CFG::exp*, 7> stdVars(const StdNames& n);

// Types: link and continuation are code labels, closure and callee-saves
// pointers; the argument or result is of `ty`, a pointer when null.

/// The seven parameters of a STANDARD_FUNCTION.
std::vector<CFG::param*> stdFunctionParams(const StdNames& n, CFG::ty* argTy = nullptr);
/// The five of a STANDARD_CONTINUATION: continuation, callee-saves, result.
std::vector<CFG::param*> stdContinuationParams(const StdNames& n, CFG::ty* resultTy = nullptr);
CFG::frag* stdFunction(LambdaVar::lvar label, const StdNames& n, CFG::stm* body,
                       CFG::ty* argTy = nullptr);
CFG::frag* stdContinuation(LambdaVar::lvar label, const StdNames& n, CFG::stm* body,
                           CFG::ty* resultTy = nullptr);

/// A standard call of fn (an APPLY) with the seven values in register
/// order; fn is a LABEL or a code address of the argument types.
CFG::APPLY* stdCall(CFG::exp* fn, const std::array<CFG::exp*, 7>& args, CFG::ty* argTy = nullptr);
/// A return: a THROW to n.cont with the continuation, n's callee-saves and
/// the result.
CFG::THROW* stdReturn(const StdNames& n, CFG::exp* result, CFG::ty* resultTy = nullptr);

} // namespace talvo::cfgtest
