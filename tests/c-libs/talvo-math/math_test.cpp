// "TALVO-Math": the rounding mode and the six elementary functions.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfun-test.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "talvo-math/talvo-math.h"

namespace {

// Tests the math library's C functions, found by name with BindCFun, both by direct call and
// through ML with ml_tail_call. Results are compared bit for bit, so the sign of a zero counts and
// one unit in the last place is a failure. The rounding mode is state that the tests share: sqrt64
// depends on it, and the fixture saves it and puts it back around each test.
constexpr const char* Lib = "TALVO-Math";
constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Every test puts back the rounding mode it found.
class MathFromML : public CFunTest {
protected:
    // Read while the fixture is constructed, so before the test body can change the mode.
    int savedMode_ = fegetround();
    void TearDown() override { fesetround(savedMode_); }

    const CFunction& Row(const char* name) { return *PtrOf<const CFunction>(BindCFun(Lib, name)); }
    MLValue Call(const char* name, MLValue arg) { return CallFromML(msp_, ml_tail_call, Row(name), arg); }
    // The option argument of ctlRoundingMode: a one-field record carrying the mode sets it, and
    // MLNone only asks for it.
    MLValue Some(int64_t m) { return MkTuple(msp_, {MkInt(m)}); }
};

// Equal bit for bit, except that any NaN matches any NaN.
bool SameReal(double a, double b)
{
    // Plain == would take -0.0 and 0.0 as equal and NaN as unequal to itself. By bits, a
    // sin64(-0.0) that returned 0.0 fails.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST_F(MathFromML, EveryRowBindsByNameInTableOrder)
{
    EXPECT_TRUE(TableHolds(TALVO_Math_Library, {
        {"ctlRoundingMode", _ml_Math_ctlrndmode},
        {"cos64", _ml_Math_cos64},
        {"sin64", _ml_Math_sin64},
        {"exp64", _ml_Math_exp64},
        {"log64", _ml_Math_log64},
        {"sqrt64", _ml_Math_sqrt64},
        {"atan64", _ml_Math_atan64},
    }));
}

TEST_F(MathFromML, ElementaryFunctions)
{
    struct Case {
        const char* fn;
        double x, result;
    };
    // These are mostly edge inputs: signed zeros, infinities, NaN, arguments outside the domain,
    // and exp64(1000.0), which overflows to Inf.
    const Case cases[] = {
        {"cos64", 0.0, 1.0},        {"cos64", NaN, NaN},
        {"sin64", -0.0, -0.0},      {"sin64", 0.0, 0.0},
        {"exp64", 0.0, 1.0},        {"exp64", -Inf, 0.0},       {"exp64", 1000.0, Inf},
        {"log64", 0.0, -Inf},       {"log64", -1.0, NaN},       {"log64", 1.0, 0.0},
        {"sqrt64", -1.0, NaN},      {"sqrt64", -0.0, -0.0},     {"sqrt64", 4.0, 2.0},
        {"sqrt64", Inf, Inf},       {"sqrt64", NaN, NaN},
        {"atan64", Inf, M_PI_2},    {"atan64", -Inf, -M_PI_2},  {"atan64", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " " + std::to_string(c.x));
        MLValue x = MkReal(msp_, c.x);
        // Called directly, so that no collection moves x before its address is compared with that
        // of r.
        MLValue r = Row(c.fn).fn(msp_, x);
        EXPECT_NE(r, x) << "a new real";
        EXPECT_PRED2(SameReal, GetReal(r), c.result);
    }
    EXPECT_PRED2(SameReal, GetReal(Call("sqrt64", MkReal(msp_, 2.0))), std::sqrt(2.0));
    EXPECT_PRED2(SameReal, GetReal(Call("cos64", MkReal(msp_, 0.0))), 1.0);
}

// The square-root instruction rounds in the current mode.
TEST_F(MathFromML, RoundingModesSetAndReadBack)
{
    EXPECT_EQ(Call("ctlRoundingMode", MLNone), MkInt(0));
    // Each mode differs from the one before it, starting from 0, so a call that set nothing would
    // show in the read-back.
    for (int m : {1, 2, 3, 0}) {
        EXPECT_EQ(Call("ctlRoundingMode", Some(m)), MkInt(0)) << m;
        EXPECT_EQ(Call("ctlRoundingMode", MLNone), MkInt(m)) << m;
    }
    Call("ctlRoundingMode", Some(2));
    double up = GetReal(Call("sqrt64", MkReal(msp_, 2.0)));
    Call("ctlRoundingMode", Some(3));
    double down = GetReal(Call("sqrt64", MkReal(msp_, 2.0)));
    // The root of 2 lies strictly between two doubles, so rounding up and rounding down give
    // neighbours. An exact root, as of 4.0, would give 2.0 in both modes.
    EXPECT_EQ(std::nextafter(down, Inf), up);
}

TEST_F(MathFromML, RefusesModesOutsideTheFour)
{
    // Starts from a mode other than 0, so that a refused call that reset the mode would be noticed
    // below.
    _ml_Math_ctlrndmode(msp_, Some(2));
    for (int64_t m : {4, -1, 1024}) {
        SCOPED_TRACE(m);
        MLValue packet = _ml_Math_ctlrndmode(msp_, Some(m));
        ASSERT_TRUE(IsRaisedSysErr(msp_, packet));
        SysErrInfo e = ReadSysErr(packet);
        EXPECT_EQ(e.message, strerror(EINVAL));
        EXPECT_EQ(e.err, EINVAL);
        EXPECT_EQ(e.traceback, std::vector<std::string>{"<ctlrndmode>"});
        EXPECT_EQ(fegetround(), FE_UPWARD);
    }
}

}  // namespace
