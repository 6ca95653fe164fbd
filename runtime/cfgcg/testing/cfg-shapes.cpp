// cfg-shapes.cpp -- the standard entries, calls and returns for tests.

#include "cfg-shapes.hpp"

#include "cfg-build.hpp"

namespace talvo::cfgtest {

namespace {

// A given node is passed on itself, not copied, so each call needs a fresh one or two type lists
// would share it.
CFG::ty* orPointer(CFG::ty* ty)
{
    return ty != nullptr ? ty : new CFG::PTRt();
}

// The types of a standard function's seven values, in register order.
std::vector<CFG::ty*> functionTypes(CFG::ty* argTy)
{
    return {new CFG::LABt(), new CFG::PTRt(), new CFG::LABt(), new CFG::PTRt(),
            new CFG::PTRt(), new CFG::PTRt(), orPointer(argTy)};
}

// Those of a continuation's five.
std::vector<CFG::ty*> continuationTypes(CFG::ty* resultTy)
{
    return {new CFG::LABt(), new CFG::PTRt(), new CFG::PTRt(), new CFG::PTRt(), orPointer(resultTy)};
}

// Pairs by position: the loop runs to names.size() and reads tys[i] unchecked, so tys must be at
// least as long.
std::vector<CFG::param*> params(const std::vector<LambdaVar::lvar>& names, const std::vector<CFG::ty*>& tys)
{
    std::vector<CFG::param*> ps;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ps.push_back(makeParam(names[i], tys[i]));
    }
    return ps;
}

} // namespace

// With first = 11, link is 11, cont 13, the callee-saves 14 to 16 and arg 17; the next free name
// is 18.
StdNames stdNames(LambdaVar::lvar first)
{
    return {first, first + 1, first + 2, {first + 3, first + 4, first + 5}, first + 6};
}

CFG::VAR* var(LambdaVar::lvar name)
{
    return new CFG::VAR(name);
}

// Makes new VAR nodes on each call; a caller that replaces an entry deletes the old node, as
// crossClusterUnit does.
std::array<CFG::exp*, 7> stdVars(const StdNames& n)
{
    return {var(n.link), var(n.closure), var(n.cont), var(n.calleeSaves[0]),
            var(n.calleeSaves[1]), var(n.calleeSaves[2]), var(n.arg)};
}

std::vector<CFG::param*> stdFunctionParams(const StdNames& n, CFG::ty* argTy)
{
    return params({n.link, n.closure, n.cont, n.calleeSaves[0], n.calleeSaves[1], n.calleeSaves[2], n.arg},
                  functionTypes(argTy));
}

// The link and closure of n get no parameter here, so the body must not use these two names.
std::vector<CFG::param*> stdContinuationParams(const StdNames& n, CFG::ty* resultTy)
{
    return params({n.cont, n.calleeSaves[0], n.calleeSaves[1], n.calleeSaves[2], n.arg},
                  continuationTypes(resultTy));
}

CFG::frag* stdFunction(LambdaVar::lvar label, const StdNames& n, CFG::stm* body, CFG::ty* argTy)
{
    return makeFrag(CFG::frag_kind::STANDARD_FUNCTION, label, stdFunctionParams(n, argTy), body);
}

CFG::frag* stdContinuation(LambdaVar::lvar label, const StdNames& n, CFG::stm* body, CFG::ty* resultTy)
{
    return makeFrag(CFG::frag_kind::STANDARD_CONTINUATION, label, stdContinuationParams(n, resultTy), body);
}

// argTy describes args[6] alone; the other six types are fixed.
CFG::APPLY* stdCall(CFG::exp* fn, const std::array<CFG::exp*, 7>& args, CFG::ty* argTy)
{
    return new CFG::APPLY(fn, std::vector<CFG::exp*>(args.begin(), args.end()), functionTypes(argTy));
}

// n.cont goes into two separate nodes: the target of the jump and the first value passed, since a
// continuation takes its own address as first parameter.
CFG::THROW* stdReturn(const StdNames& n, CFG::exp* result, CFG::ty* resultTy)
{
    return new CFG::THROW(var(n.cont),
                          {var(n.cont), var(n.calleeSaves[0]), var(n.calleeSaves[1]),
                           var(n.calleeSaves[2]), result},
                          continuationTypes(resultTy));
}

} // namespace talvo::cfgtest
