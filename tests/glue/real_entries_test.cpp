// floor_a, scalb_a, logb_a and unlock_a: the entries that complete in ML
// code.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "test-heap.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The least positive double, 2^-1074.
constexpr double MinSubnormal = std::numeric_limits<double>::denorm_min();

// One call of an entry as ml_probe reports it. The offsets are measured from the allocation
// pointer at the call, which is how an old result is told from a new one.
struct Call {
    MLValue result;
    bool isArg;             // the result is the argument itself
    bool isOlder;           // the result was made before the call
    int64_t advance;
    bool viaRunLoop;
};

Call CallEntry(MLState* msp, const MLStaticWord& entry, MLValue arg)
{
    std::vector<MLValue> f = GetFields(ApplyVia(msp, ml_probe, StaticValue(entry), arg));
    // A negative offset means that the result lies below the allocation pointer of the call, so it
    // existed before. A newly built boxed real lies above it. RawOffset drops the disguise bit,
    // which leaves multiples of 8 unchanged.
    return {f[0], f[1] == MLTrue, RawOffset(f[2]) < 0, RawOffset(f[4]), f[5] == MLTrue};
}

struct FloorCase {
    const char* name;
    double x;
    int64_t expected;
};

class FloorEntry : public ::testing::TestWithParam<FloorCase> {};

TEST_P(FloorEntry, RoundsTowardMinusInfinity)
{
    TestHeap h;
    Call c = CallEntry(h.msp, floor_v, MkReal(h.msp, GetParam().x));
    EXPECT_EQ(GetInt(c.result), GetParam().expected);
    EXPECT_FALSE(c.viaRunLoop);
    // The result is a tagged integer, not a boxed object, so the entry has nothing to allocate.
    EXPECT_EQ(c.advance, 0);
}

// Out of range and NaN convert to 0x8000000000000000, which tags to the
// integer 0.
const FloorCase FloorCases[] = {
    {"minus_half", -0.5, -1},
    {"two", 2.0, 2},
    {"nan", NaN, 0},
    {"two_and_a_half", 2.5, 2},
    {"minus_two_and_a_half", -2.5, -3},
    {"minus_zero", -0.0, 0},
    {"just_below_one", 0.9999999999999999, 0},
    {"large", 1e15 + 0.5, 1000000000000000},
    {"minus_infinity", -Inf, 0},
    {"far_out_of_range", 1e300, 0},
};

// The case names become part of the test names, so within a suite they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, FloorEntry, ::testing::ValuesIn(FloorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One scaling of x by 2^k. returnsArg marks the cases in which the entry hands back the boxed x
// itself: zeros, infinities and NaN.
struct ScalbCase {
    const char* name;
    double x;
    int64_t k;
    double expected;
    bool returnsArg;
};

class ScalbEntry : public ::testing::TestWithParam<ScalbCase> {};

TEST_P(ScalbEntry, ScalesByIEEERules)
{
    const ScalbCase& sc = GetParam();
    TestHeap h;
    MLState* msp = h.msp;
    Call c = CallEntry(msp, scalb_v, MkTuple(msp, {MkReal(msp, sc.x), MkInt(sc.k)}));
    EXPECT_FALSE(c.viaRunLoop);
    // x is the only boxed real made before the call.
    EXPECT_EQ(c.isOlder, sc.returnsArg) << "x itself";
    // 16 bytes are one descriptor word and the 8-byte real.
    EXPECT_EQ(c.advance, sc.returnsArg ? 0 : 16) << "a new boxed real";
    ASSERT_EQ(ObjDesc(c.result), DescBoxedReal);
    double r = GetReal(c.result);
    // A NaN is unequal even to itself and has many bit patterns, so only its kind is checked.
    if (std::isnan(sc.expected)) {
        EXPECT_TRUE(std::isnan(r));
    } else {
        // Bits are compared because == takes -0.0 and 0.0 for equal, and the underflow cases must
        // keep the sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(r), std::bit_cast<uint64_t>(sc.expected)) << r;
    }
    // ldexp takes an int. With k = 2^60 the cast would give 0 and ldexp would return 1.5 where the
    // entry must give infinity, so huge k are left out here.
    if (!std::isnan(sc.x) && sc.k > -100000 && sc.k < 100000) {
        EXPECT_EQ(std::bit_cast<uint64_t>(r), std::bit_cast<uint64_t>(std::ldexp(sc.x, int(sc.k))))
            << "agrees with ldexp";
    }
}

// Some k lie outside the exponent range of a double although the result does not: 2^1000 by -2000
// is 2^-1000, and 2^-1074 by 2000 is 2^926. A single multiplication by 2^k cannot give these. Ties
// go to even: 3 * 2^-1075 is one and a half times the least subnormal and rounds to twice it,
// while 2^-1075 is half of it and rounds to zero.
const ScalbCase ScalbCases[] = {
    {"one_by_3", 1.0, 3, 8.0, false},
    {"zero_is_itself", 0.0, 5, 0.0, true},
    {"minus_zero_is_itself", -0.0, 5, -0.0, true},
    {"underflow_to_zero", 1.0, -2000, 0.0, false},
    {"underflow_keeps_sign", -1.0, -2000, -0.0, false},
    {"overflow_to_minus_infinity", -1.0, 5000, -Inf, false},
    {"overflow_to_infinity", 1.0, 1024, Inf, false},
    {"largest_power", 1.0, 1023, 0x1p1023, false},
    {"infinity_is_itself", Inf, -3, Inf, true},
    {"nan_is_itself", NaN, 7, NaN, true},
    {"to_least_subnormal", 1.0, -1074, MinSubnormal, false},
    {"half_least_subnormal_ties_to_zero", 1.0, -1075, 0.0, false},
    {"three_halves_least_subnormal_rounds_to_even", 3.0, -1075, 2 * MinSubnormal, false},
    {"subnormal_up_to_one", MinSubnormal, 1074, 1.0, false},
    {"subnormal_far_up", MinSubnormal, 2000, 0x1p926, false},
    {"subnormal_down", 0x1p-1060, -3, 0x1p-1063, false},
    {"huge_down_to_normal", 0x1p1000, -2000, 0x1p-1000, false},
    {"huge_k", 1.5, int64_t(1) << 60, Inf, false},
    {"huge_negative_k", -1.5, -(int64_t(1) << 60), -0.0, false},
    {"fraction_kept", -1.75, 10, -1792.0, false},
};

INSTANTIATE_TEST_SUITE_P(Values, ScalbEntry, ::testing::ValuesIn(ScalbCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScalbEntryLimit, CollectsFirstAtTheLimit)
{
    TestHeap h;
    MLState* msp = h.msp;
    MLValue arg = MkTuple(msp, {MkReal(msp, 1.0), MkInt(4)});
    uint64_t minorBefore = msp->heap->numMinorGCs;
    // Lowered only after the argument is built, so that the entry is the one to find no room. The
    // scaled result, 1.0 * 2^4 = 16.0, must come out right although its argument may have moved in
    // between.
    msp->limitPtr = msp->allocPtr;
    MLValue r = ApplyVia(msp, ml_tail_call, StaticValue(scalb_v), arg);
    EXPECT_EQ(GetReal(r), 16.0);
    EXPECT_GE(msp->heap->numMinorGCs, minorBefore + 2) << "one for the limit, one at the return";
}

// logb_a and unlock_a (also try_lock) hand back their argument at once.
TEST(IdentityEntries, ReturnTheArgumentInML)
{
    TestHeap h;
    MLState* msp = h.msp;
    for (const MLStaticWord* entry : {&logb_v, &unlock_v, &try_lock_v}) {
        // A heap string has an address, so isArg can tell the argument itself from an equal copy.
        // ml_probe makes that comparison in ML code, before the collection at the return can move
        // the string.
        Call c = CallEntry(msp, *entry, MkString(msp, "arg"));
        EXPECT_TRUE(c.isArg);
        EXPECT_FALSE(c.viaRunLoop);
        EXPECT_EQ(c.advance, 0);
    }
}

}  // namespace
