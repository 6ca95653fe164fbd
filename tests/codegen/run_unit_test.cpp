// Calls between the clusters of a unit built with the standard shapes,
// translated by the module driver, optimised, emitted and loaded, run
// through the real glue: calls by label and by the code address in a
// closure, a known function with raw arguments, and throws to
// continuation clusters.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "ml-values.h"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;
using talvo::cfgtest::stdVars;
using talvo::cfgtest::var;

using RunUnit = ExecTest;

// entry1 calls fn2 (link: fn2's own address) with its closure,
// continuation, callee-saves and argument; fn2 goes through a switch of one
// case and returns the argument it was given.
TEST_F(RunUnit, ACallBetweenClustersReturnsThroughTheContinuation)
{
    const StdNames n = stdNames(11);
    const StdNames k = stdNames(21);
    std::array<CFG::exp*, 7> args = stdVars(n);
    delete args[0];
    args[0] = new CFG::LABEL(2);
    CFG::stm* body2 = new CFG::SWITCH(num(0, 32), {stdReturn(k, var(k.arg))});
    MLValue code =
        load({stdFunction(1, n, stdCall(new CFG::LABEL(2), args))}, {makeCluster({stdFunction(2, k, body2)})});
    for (int64_t i : {0, 1, -5, 123456789}) {
        EXPECT_EQ(GetInt(call(code, MkInt(i))), i);
    }
}

// entry1 makes the closure {fn2, x} of its argument x and applies it to 5
// by the code address in the closure's first word; fn2 gives its
// closure's x, its argument and its link register.  Each copy of the
// image finds its own fn2.
TEST_F(RunUnit, AClosureOfALabelIsAppliedByItsCodeAddress)
{
    const StdNames n = stdNames(11);
    const StdNames k = stdNames(21);
    CFG::stm* body = record({new CFG::LABEL(2), var(n.arg)}, 18,
                            stdCall(sel(0, var(18)), {sel(0, var(18)), var(18), var(n.cont), var(14), var(15),
                                                      var(16), tag(5)}));
    CFG::stm* body2 = record({sel(1, var(k.closure)), var(k.arg), var(k.link)}, 28, stdReturn(k, var(28)));
    const MLValue first = load({stdFunction(1, n, body)}, {makeCluster({stdFunction(2, k, body2)})});
    int64_t fn2Offset = -1;
    for (MLValue code : {first, copyImage()}) {
        std::vector<MLValue> r = GetFields(call(code, MkInt(7)));
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0], MkInt(7));
        EXPECT_EQ(r[1], MkInt(5));
        const int64_t offset = static_cast<int64_t>(r[2] - code);
        EXPECT_GT(offset, 0);
        EXPECT_LT(offset, static_cast<int64_t>(image.size()));
        EXPECT_TRUE(fn2Offset < 0 || offset == fn2Offset);
        fn2Offset = offset;
    }
}

// entry1 calls the known function fn2 with the raw x and the double x,
// the continuation cluster fn3 as its continuation and its own
// continuation as fn2's first callee-save; fn2 throws 3x + x * x (the
// product of doubles, converted) to fn3 by its label, and fn3 returns it
// to the continuation in its first callee-save.
TEST_F(RunUnit, AKnownFunctionThrowsToAContinuationCluster)
{
    using namespace CFG_Prim;
    const StdNames n = stdNames(11);
    auto* x = new CFG::PURE(new INT_TO_FLOAT(64, 64), {var(18)});
    CFG::stm* body = new CFG::LET(
        pureOp(pureop::ASHR, var(n.arg), num(1)), makeParam(18, new CFG::NUMt(64)),
        new CFG::APPLY(new CFG::LABEL(2), {new CFG::LABEL(3), var(n.cont), var(15), var(16), var(18), x}, {}));
    CFG::stm* body2 = new CFG::ARITH(
        new FLOAT_TO_INT(rounding_mode::TO_ZERO, 64, 64), {pureOp(pureop::FMUL, var(26), var(26))},
        makeParam(27, new CFG::NUMt(64)),
        throwTo(new CFG::LABEL(3), {var(21), var(22), var(23), var(24),
                                    tagged(pureOp(pureop::ADD, pureOp(pureop::MUL, var(25), num(3)), var(27)))}));
    CFG::frag* known = makeFrag(CFG::frag_kind::KNOWN_FUNCTION, 2,
                                {makeParam(21, new CFG::LABt()), makeParam(22, new CFG::PTRt()),
                                 makeParam(23, new CFG::PTRt()), makeParam(24, new CFG::PTRt()),
                                 makeParam(25, new CFG::NUMt(64)), makeParam(26, new CFG::FLTt(64))},
                                body2);
    const StdNames k = stdNames(31);
    CFG::stm* body3 = throwTo(var(k.calleeSaves[0]), {var(k.calleeSaves[0]), var(k.calleeSaves[1]),
                                                      var(k.calleeSaves[2]), mlUnit(), var(k.arg)});
    MLValue code = load({stdFunction(1, n, body)},
                        {makeCluster({known}), makeCluster({stdContinuation(3, k, body3)})});
    for (int64_t i : {0, 1, -3, 1000, 123456}) {
        EXPECT_EQ(GetInt(call(code, MkInt(i))), 3 * i + i * i) << i;
    }
}

} // namespace
