// A unit built with the standard shapes, translated by the module driver,
// optimised, emitted and loaded, runs through the real glue: the entry is
// called as a standard function and returns through its continuation.

#include <memory>

#include <gtest/gtest.h>

#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"
#include "test-heap.h"
#include "unit-fixture.hpp"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cfgtest;

using RunUnit = UnitTest;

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
    CFG::stm* body2 = new CFG::SWITCH(makeNum(0, 32), {stdReturn(k, var(k.arg))});
    translate({stdFunction(1, n, stdCall(new CFG::LABEL(2), args))}, {makeCluster({stdFunction(2, k, body2)})});
    expectVerified();
    cx->optimize();

    TestHeap h;
    std::unique_ptr<talvo::cfgcg::ObjectFile> obj = cx->compile();
    MLValue code = MkCodeObject(h.msp, obj->data(), obj->size(), "<unit>");
    for (int64_t i : {0, 1, -5, 123456789}) {
        EXPECT_EQ(GetInt(ApplyMLFn(h.msp, MkClosure(h.msp, code), MkInt(i), false)), i);
    }
}

} // namespace
