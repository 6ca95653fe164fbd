// Non-tail recursion in generated code: the frames of the calls are
// records in the heap, kept in the callee-save registers of continuation
// clusters, and the recursion allocates behind heap-limit tests in a small
// allocation space.  Its tagged additions raise Overflow from deep inside.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec-build.hpp"
#include "exec-fixture.hpp"
#include "heap-check.h"
#include "heap.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-values.h"

namespace {

using namespace talvo::cgtest;
using namespace talvo::cgtest::exec;

using ExecCalls = ExecTest;

constexpr int64_t kMinInt = -(int64_t{1} << 62);  // the ML integers' range
constexpr int64_t kMaxInt = (int64_t{1} << 62) - 1;

// g(0) = a, g(1) = b, g(n) = g(n - 2) + g(n - 1); none when a sum leaves
// the ML integers.
std::optional<int64_t> fib(int64_t n, int64_t a, int64_t b)
{
    if (n == 0) {
        return a;
    }
    for (int64_t i = 1; i < n; ++i) {
        const __int128 s = static_cast<__int128>(a) + b;
        if (s < kMinInt || s > kMaxInt) {
            return std::nullopt;
        }
        a = b;
        b = static_cast<int64_t>(s);
    }
    return b;
}

// g as fib, a standard function (cluster 1) whose closure {fib, a, b}
// gives the base values.  For n >= 2 it tests the limit for its frame
// {cont, callee-saves, n, closure} and calls itself on n - 2 with the
// continuation cluster 3 and the frame as its first callee-save; 3 tests
// the limit for {frame, g(n - 2)} and calls fib on n - 1 with the
// continuation 5, which adds g(n - 1) with an overflow test and returns
// the sum to the frame's continuation with the frame's callee-saves.
TEST_F(ExecCalls, TaggedFibThroughContinuationClustersRaisesOverflow)
{
    const StdNames n = stdNames(11);
    auto frameParams = std::vector<Param>{{31}, {32, Param::Label}, {33}, {34}, {35}, {36, Param::Tagged}};
    CFG::stm* fibBody = ifCmp(
        cmpop::LT, v(n.arg), tag(2),
        new CFG::SWITCH(pureOp(pureop::ASHR, v(n.arg), num(1)),
                        {stdReturn(n, sel(1, v(n.closure))), stdReturn(n, sel(2, v(n.closure)))}),
        limitCheck(56, {12, 13, 14, 15, 16, 17}, 21, 2));
    CFG::stm* callFirst = record(
        {v(32), v(33), v(34), v(35), v(36), v(31)}, 37,
        stdCall(label(1), {label(1), v(31), label(3), v(37), mlUnit(), mlUnit(), pureOp(pureop::SUB, v(36), num(4))},
                new CFG::TAGt()));

    const StdNames k1 = stdNames(41);  // frame 44, g(n - 2) 47
    CFG::stm* firstBack = limitCheck(24, {44, 47}, 51, 4);
    CFG::exp* nMinus1 = pureOp(pureop::SUB, sel(4, v(61)), num(2));
    CFG::stm* callSecond = record(
        {v(61), v(62)}, 63,
        stdCall(label(1), {label(1), sel(5, v(61)), label(5), v(63), mlUnit(), mlUnit(), nMinus1}, new CFG::TAGt()));

    const StdNames k2 = stdNames(71);  // {frame, g(n - 2)} 74, g(n - 1) 77
    auto frameField = [](int i) { return sel(i, sel(0, v(74))); };
    CFG::stm* add = new CFG::ARITH(
        new CFG_Prim::ARITH(CFG_Prim::arithop::IADD, 64), {sel(1, v(74)), pureOp(pureop::SUB, v(77), num(1))},
        makeParam(81, new CFG::TAGt()),
        throwTo(frameField(0), {frameField(0), frameField(1), frameField(2), frameField(3), v(81)}));

    MLValue code = load({stdFunction(1, n, fibBody, new CFG::TAGt()), internal(2, frameParams, callFirst)},
                        {makeCluster({stdContinuation(3, k1, firstBack), internal(4, {{61}, {62}}, callSecond)}),
                         makeCluster({stdContinuation(5, k2, add)})},
                        MinAllocSzB);

    struct Case {
        int64_t a, b, n;
    };
    std::vector<Case> cases;
    for (int64_t i = 0; i <= 22; ++i) {
        cases.push_back({0, 1, i});
    }
    const int64_t big = int64_t{1} << 61;
    for (int64_t i : {2, 3, 6}) {
        cases.insert(cases.end(), {{1, big, i}, {-big, -big, i}, {big, big, i}, {kMaxInt, kMinInt, i}});
    }
    const int32_t minorBefore = heap->heap()->numMinorGCs;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "g(" << c.n << ") from " << c.a << ", " << c.b);
        const std::optional<int64_t> want = fib(c.n, c.a, c.b);
        Caught got = callCatching(MkTuple(msp(), {code, MkInt(c.a), MkInt(c.b)}), MkInt(c.n));
        ASSERT_EQ(got.raised, !want.has_value());
        if (want.has_value()) {
            EXPECT_EQ(got.value, MkInt(*want));
        } else {
            EXPECT_EQ(RecSel(got.value, ExnId), StaticValue(_Overflow_id0));
            std::vector<MLValue> trace = GetList(RecSel(got.value, ExnTraceback));
            ASSERT_EQ(trace.size(), 1u);
            EXPECT_EQ(GetString(trace[0]), "<file <exec unit>>");
        }
    }
    EXPECT_GT(heap->heap()->numMinorGCs - minorBefore, 20);
    EXPECT_EQ(CheckHeap(msp()), "");
}

} // namespace
