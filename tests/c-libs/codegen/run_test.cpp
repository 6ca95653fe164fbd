// Generated code run from ML code: "generate" of a unit's pickle, a code
// object from "mkCodeObj", a closure from "mkExec" at offset 0, applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cfg-programs.hpp"
#include "codegen-test.h"
#include "heap.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-values.h"

namespace {

using namespace talvo::cfgtest;

using GeneratedCode = CodeGenTest;

int64_t Fib(int64_t n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

TEST_F(GeneratedCode, ACallBetweenClustersReturnsItsArgument)
{
    for (int64_t x : {int64_t{0}, int64_t{-5}, int64_t{123456789}})
        EXPECT_EQ(RunValue(crossClusterUnit(), MkInt(x)), MkInt(x)) << x;
}

// fib 20 allocates about 1.5 MB of continuation records, so the
// allocation space of 512 KiB is collected under it.
TEST_F(GeneratedCode, FibCollectsAndIsRight)
{
    for (int64_t n : {0, 1, 2, 10}) EXPECT_EQ(RunValue(fibUnit(), MkInt(n)), MkInt(Fib(n))) << n;
    const int32_t minors = h_.heap()->numMinorGCs;
    EXPECT_EQ(RunValue(fibUnit(), MkInt(20)), MkInt(6765));
    EXPECT_GE(h_.heap()->numMinorGCs - minors, 3);
}

// The list of 100000 cells (2.4 MB) lives across the collections that
// building it starts, then is summed.
TEST_F(GeneratedCode, AListBuiltAcrossCollectionsIsSummed)
{
    EXPECT_EQ(RunValue(sumListUnit(), MkInt(0)), MkInt(0));
    EXPECT_EQ(RunValue(sumListUnit(), MkInt(3)), MkInt(6));
    const int32_t minors = h_.heap()->numMinorGCs;
    EXPECT_EQ(RunValue(sumListUnit(), MkInt(100000)), MkInt(5000050000));
    EXPECT_GE(h_.heap()->numMinorGCs - minors, 3);
}

// Overflow is raised at the addition; its traceback names the code
// object's source, from the tag that "generate" wrote.
TEST_F(GeneratedCode, OverflowNamesTheSourceInItsTraceback)
{
    EXPECT_EQ(RunValue(incrementUnit(), MkInt(41)), MkInt(42));
    const int64_t maxInt = (int64_t{1} << 62) - 1;
    Caught c = Run(incrementUnit(), MkInt(maxInt), "overflow.sml");
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(RecSel(c.value, ExnId), StaticValue(_Overflow_id0));
    std::vector<std::string> traceback;
    for (MLValue s : GetList(RecSel(c.value, ExnTraceback))) traceback.push_back(GetString(s));
    EXPECT_EQ(traceback, std::vector<std::string>{"<file overflow.sml>"});
}

// The units of the code benchmarks, against C++.
TEST_F(GeneratedCode, TheBenchmarkUnitsAgreeWithCpp)
{
    EXPECT_EQ(RunValue(loopSumUnit(), MkInt(1000)), MkInt(499500));

    std::vector<double> a, b;
    double dot = 0;
    for (int i = 0; i < 100; i++) {
        a.push_back(i * 0.5);
        b.push_back(1.0 / (i + 1));
        dot += a.back() * b.back();
    }
    MLValue arrays = Tup({MkRealArray(msp_, a), MkRealArray(msp_, b)});
    EXPECT_EQ(GetReal(RunValue(dotProductUnit(), arrays)), dot);

    uint64_t s = 0;
    for (uint64_t i = 0; i < 1000; i++) {
        const uint64_t k[8] = {s + i, s ^ i, s - i, s + 3 * i, s + (i << 2), s ^ (7 * i), s - (i >> 1), 3 * s + i};
        s = k[i & 7];
    }
    EXPECT_EQ(RunValue(switchDispatchUnit(), MkInt(1000)), (s << 1) | 1);

    EXPECT_EQ(RunValue(chainUnit(1), MkInt(7)), MkInt(7));
    EXPECT_EQ(RunValue(chainUnit(50), MkInt(7)), MkInt(7 + 2 * 49));
}

}  // namespace
