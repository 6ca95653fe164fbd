// The operators' code run on values and checked against C: integer and
// float pure operations, the bit counts of 0, the remainder against fmod,
// the comparisons over NaN and signed zeros, the conversions, the
// trapping arithmetic (IDIV and IREM of the minimum by -1 and of a zero
// divisor raise Overflow) and the layouts of raw records and raw objects.
// Every operator is compiled once, into one module of probes, which runs
// from a code object through the glue.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prim-probes.hpp"
#include "sized-types.hpp"

namespace {

using namespace talvo::cgtest;
using namespace CFG_Prim;

// Builds the operator once from the given arguments and wraps it as a probe's code generator. The
// shared pointer keeps the operator alive for as long as any copy of the closure exists.
template <class Op, class... A>
Probes::Operator prim(A... a)
{
    auto op = std::make_shared<Op>(a...);
    return [op](Context& cx, const std::vector<llvm::Value*>& v) { return op->codegen(&cx, v); };
}

// Calls can be nested to name a conversion: sized(sized("sext", 8), 64) gives sext_8_64.
// Registration and lookup both depend on these names, so they must be built the same way in both
// places.
std::string sized(const std::string& name, int bits)
{
    return name + "_" + std::to_string(bits);
}

// ---- operand values ----

const uint64_t kWords[] = {
    0, 1, 2, 3, 7, 31, 32, 63, 64, 0x55, 0x7fffffff, 0x80000000, 0xffffffff, 0x100000000,
    0x123456789abcdef0, 0x7fffffffffffffff, 0x8000000000000000, 0xfffffffffffffffe, ~0ull,
};

// Inputs at the edges of the format: both zeros, both infinities, a NaN, the largest finite value,
// the smallest normal one and subnormals on either side of zero.
std::vector<double> doubles()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The smallest subnormal. Its multiples are exact, and DBL_MIN - sub is the largest subnormal.
    const double sub = std::numeric_limits<double>::denorm_min();
    return {0.0, -0.0, 1.0, -1.0, 0.5, -1.5, 2.5, 3.0, -7.25, 10.0, 1e300, -1e300, 1e-300,
            DBL_MAX, DBL_MIN, sub, -sub, 3 * sub, DBL_MIN - sub, 6.02e23, -1e-10, M_PI, inf, -inf, nan};
}

// The same selection for float, with the large and small magnitudes brought into its range: 1e300
// becomes 1e30f.
std::vector<float> floats()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float sub = std::numeric_limits<float>::denorm_min();
    return {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -1.5f, 2.5f, 3.0f, -7.25f, 10.0f, 1e30f, -1e30f, 1e-30f,
            FLT_MAX, FLT_MIN, sub, -sub, 3 * sub, FLT_MIN - sub, 6.02e23f, -1e-10f, 3.14159274f, inf, -inf, nan};
}

// Keeps the low bits of a word: bitsIn(8, 0x123456789abcdef0) is 0xf0. A width of 64 is handled
// apart because shifting a 64-bit value by 64 is undefined.
uint64_t bitsIn(int bits, uint64_t w)
{
    return bits == 64 ? w : w & ((uint64_t{1} << bits) - 1);
}

// Floats agree when their bits do, or when both are NaNs.
template <class F>
bool sameFloat(F a, F b)
{
    // Comparing bits tells -0.0 from +0.0, which == would not. NaNs are accepted whatever their
    // payload, as the result of an operation need not have a particular one.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- the C references ----

template <class U>
std::optional<U> intOp(pureop op, U a, U b)
{
    using S = std::make_signed_t<U>;
    // An empty result marks operands for which C defines no value, and the caller then skips the
    // probe. The arithmetic is done on the unsigned type, where overflow wraps.
    constexpr unsigned bits = sizeof(U) * 8;
    const S sa = static_cast<S>(a), sb = static_cast<S>(b);
    // The minimum divided by -1 has no representable quotient: for 32 bits it would be 2147483648,
    // one above the maximum.
    const bool badSigned = b == 0 || (sa == std::numeric_limits<S>::min() && sb == -1);
    switch (op) {
    case pureop::ADD: return U(a + b);
    case pureop::SUB: return U(a - b);
    case pureop::MUL: return U(a * b);
    case pureop::SDIV: return badSigned ? std::nullopt : std::optional<U>(U(sa / sb));
    case pureop::SREM: return badSigned ? std::nullopt : std::optional<U>(U(sa % sb));
    case pureop::UDIV: return b == 0 ? std::nullopt : std::optional<U>(U(a / b));
    case pureop::UREM: return b == 0 ? std::nullopt : std::optional<U>(U(a % b));
    // A shift by the full width or more is undefined in C and poison in LLVM, so such counts are
    // left out for all three shifts.
    case pureop::SHL: return b >= bits ? std::nullopt : std::optional<U>(U(a << b));
    // Shifting the signed copy brings in the sign bit; LSHR shifts the unsigned one and brings in
    // zeros.
    case pureop::ASHR: return b >= bits ? std::nullopt : std::optional<U>(U(sa >> b));
    case pureop::LSHR: return b >= bits ? std::nullopt : std::optional<U>(U(a >> b));
    case pureop::OR: return U(a | b);
    case pureop::XOR: return U(a ^ b);
    case pureop::AND: return U(a & b);
    default: return std::nullopt;
    }
}

// Returns every result that counts as right, so that an operation with more than one permitted
// rounding can be checked. Operands that the operation does not use are ignored.
template <class F>
std::vector<F> floatOp(pureop op, F a, F b, F c)
{
    switch (op) {
    case pureop::FADD: return {a + b};
    case pureop::FSUB: return {a - b};
    case pureop::FMUL: return {a * b};
    case pureop::FDIV: return {a / b};
    case pureop::FREM: return {std::fmod(a, b)};
    case pureop::FNEG: return {-a};
    case pureop::FABS: return {std::fabs(a)};
    case pureop::COPYSIGN: return {std::copysign(a, b)};
    case pureop::SQRT: return {std::sqrt(a)};
    // fmuladd may fuse or not.
    case pureop::FMA: return {std::fma(a, b, c), static_cast<F>(a * b) + c};
    default: return {};
    }
}

// The ordered predicates are false and the unordered ones true when either operand is a NaN. C's
// <, <=, > and >= are already false on a NaN, so only the unordered forms of these need the
// separate test.
template <class F>
bool fcmpOp(fcmpop op, F a, F b)
{
    const bool uno = std::isunordered(a, b);
    switch (op) {
    case fcmpop::F_OEQ: return !uno && a == b;
    case fcmpop::F_UNE: return uno || a != b;
    // C's != is true on a NaN, so the ordered form has to exclude that case itself.
    case fcmpop::F_ONE: return !uno && a != b;
    case fcmpop::F_ORD: return !uno;
    case fcmpop::F_OGT: return a > b;
    case fcmpop::F_OGE: return a >= b;
    case fcmpop::F_UGT: return uno || a > b;
    case fcmpop::F_UGE: return uno || a >= b;
    case fcmpop::F_OLT: return a < b;
    case fcmpop::F_OLE: return a <= b;
    case fcmpop::F_ULT: return uno || a < b;
    case fcmpop::F_ULE: return uno || a <= b;
    // Looks at nothing but whether one of the operands is a NaN.
    case fcmpop::FCMPOP_13: return uno;
    case fcmpop::F_UEQ: return uno || a == b;
    }
    return false;
}

// The operands arrive as unsigned words and are reinterpreted for a signed comparison: 0xffffffff
// against 1 is greater when unsigned, but is -1 and so less when signed.
template <class U>
bool cmpOp(cmpop op, bool isSigned, U a, U b)
{
    using S = std::make_signed_t<U>;
    // A generic lambda, so that the same switch serves both signednesses and the argument types
    // decide which comparison C performs.
    auto cmp = [op](auto x, auto y) {
        switch (op) {
        case cmpop::GT: return x > y;
        case cmpop::GE: return x >= y;
        case cmpop::LT: return x < y;
        case cmpop::LE: return x <= y;
        case cmpop::EQ: return x == y;
        case cmpop::NE: return x != y;
        }
        return false;
    };
    return isSigned ? cmp(static_cast<S>(a), static_cast<S>(b)) : cmp(a, b);
}

// fptosi where it is defined, the minimum where it is not.
template <class I, class F>
I floatToInt(F x)
{
    // digits leaves out the sign bit, so for int32_t the bound is 2^31. As a power of two it is
    // exact in either float type, whereas INT32_MAX has no exact float value.
    const F bound = std::ldexp(F(1), std::numeric_limits<I>::digits);
    // The range is half open: -bound fits and +bound does not. A NaN fails both comparisons and so
    // gets the minimum. The cast is evaluated only in range, since elsewhere it is undefined in C.
    return x >= -bound && x < bound ? static_cast<I>(x) : std::numeric_limits<I>::min();
}

// ---- the probes ----

constexpr pureop kIntOps[] = {pureop::ADD, pureop::SUB, pureop::MUL, pureop::SDIV, pureop::SREM,
                              pureop::UDIV, pureop::UREM, pureop::SHL, pureop::ASHR, pureop::LSHR,
                              pureop::OR, pureop::XOR, pureop::AND};
// Operations of one, two and three operands together; operandCount tells them apart, both when the
// probes are declared and when they are run.
constexpr pureop kFloatOps[] = {pureop::FADD, pureop::FSUB, pureop::FMUL, pureop::FDIV, pureop::FREM,
                                pureop::FMA, pureop::FNEG, pureop::FABS, pureop::COPYSIGN, pureop::SQRT};
// Kept apart from the integer operations because they take a single operand and are checked
// against the functions of <bit>.
constexpr pureop kCountOps[] = {pureop::CTPOP, pureop::CTLZ, pureop::CTTZ};
constexpr cmpop kCmpOps[] = {cmpop::GT, cmpop::GE, cmpop::LT, cmpop::LE, cmpop::EQ, cmpop::NE};
constexpr arithop kArithOps[] = {arithop::IADD, arithop::ISUB, arithop::IMUL, arithop::IDIV, arithop::IREM};

// Whatever is not listed takes two operands, so a new operation of another arity has to be added
// here before it joins one of the lists.
int operandCount(pureop op)
{
    switch (op) {
    case pureop::FMA: return 3;
    case pureop::FNEG:
    case pureop::FABS:
    case pureop::SQRT:
    case pureop::CTPOP:
    case pureop::CTLZ:
    case pureop::CTTZ: return 1;
    default: return 2;
    }
}

// Joins family, operator number and width, as in fcmp_13_64. The family is needed because the
// enumerations reuse numbers: cmpop and fcmpop both start at 1.
std::string opName(const char* family, int value, int bits)
{
    return sized(std::string(family) + "_" + std::to_string(value), bits);
}

// Holds one set of probes for the whole suite. The pointer is static because GoogleTest makes a
// new fixture object for each test, and compiling every operator again each time would be
// wasteful.
class PrimValues : public testing::Test {
protected:
    // Declares every probe first and loads them together at the end. A name that a test runs has
    // to be registered here or in addLayoutProbes.
    static void SetUpTestSuite()
    {
        probes = new Probes();
        Context& cx = probes->cx();
        for (int bits : {32, 64}) {
            llvm::Type* it = bits == 32 ? cx.i32Type : cx.i64Type;
            llvm::Type* ft = cx.floatTypes[bits == 64 ? 1 : 0];
            for (pureop op : kIntOps) {
                probes->add(opName("int", int(op), bits), {it, it}, prim<PURE_ARITH>(op, bits));
            }
            for (pureop op : kCountOps) {
                probes->add(opName("count", int(op), bits), {it}, prim<PURE_ARITH>(op, bits));
            }
            for (pureop op : kFloatOps) {
                // This constructor repeats ft once for each operand, so FMA gets three parameters
                // and FNEG one.
                probes->add(opName("float", int(op), bits),
                            std::vector<llvm::Type*>(operandCount(op), ft), prim<PURE_ARITH>(op, bits));
            }
            for (cmpop op : kCmpOps) {
                for (bool s : {true, false}) {
                    // The signedness goes into the family part of the name, since the operator
                    // number is the same for both.
                    probes->add(opName(s ? "scmp" : "ucmp", int(op), bits), {it, it}, prim<CMP>(op, s, bits));
                }
            }
            for (int op = 1; op <= 14; ++op) {
                probes->add(opName("fcmp", op, bits), {ft, ft}, prim<FCMP>(fcmpop(op), bits));
            }
            for (arithop op : kArithOps) {
                probes->add(opName("arith", int(op), bits), {it, it}, prim<ARITH>(op, bits));
            }
            probes->add(sized("fsgn", bits), {ft}, prim<FSGN>(bits));
            probes->add(sized("float_to_bits", bits), {ft}, prim<FLOAT_TO_BITS>(bits));
            probes->add(sized("bits_to_float", bits), {it}, prim<BITS_TO_FLOAT>(bits));
            for (int to : {32, 64}) {
                // The width of the source comes first and that of the target second, as in
                // int_to_float_32_64.
                probes->add(sized(sized("int_to_float", bits), to), {it}, prim<INT_TO_FLOAT>(bits, to));
            }
            for (int to : {8, 16, 32, 64}) {
                probes->add(sized(sized("float_to_int", bits), to), {ft},
                            prim<FLOAT_TO_INT>(rounding_mode::TO_ZERO, bits, to));
            }
        }
        for (int from : {8, 16, 32, 64}) {
            llvm::Type* t = talvo::cfgcg::sizedIntType(cx, from);
            for (int to : {8, 16, 32, 64}) {
                // Equal widths satisfy both this condition and the one for truncation, so the
                // conversions that change nothing are probed in both directions.
                if (to >= from) {
                    probes->add(sized(sized("sext", from), to), {t}, prim<EXTEND>(true, from, to));
                    probes->add(sized(sized("zext", from), to), {t}, prim<EXTEND>(false, from, to));
                }
                if (to <= from) {
                    probes->add(sized(sized("trunc", from), to), {t}, prim<TRUNC>(from, to));
                }
            }
        }
        addLayoutProbes(cx);
        // Comes after the last add, the layout probes included, because all of them are compiled
        // into one module.
        probes->load();
    }

    static void TearDownTestSuite()
    {
        delete probes;
        probes = nullptr;
    }

    // Defined further down, beside the layout tests whose expected numbers depend on it.
    static void addLayoutProbes(Context& cx);

    static Probes* probes;
};

Probes* PrimValues::probes = nullptr;

// ---- integer operations ----

TEST_F(PrimValues, IntegerOperationsAgreeWithC)
{
    for (int bits : {32, 64}) {
        for (pureop op : kIntOps) {
            const std::string name = opName("int", int(op), bits);
            for (uint64_t a : kWords) {
                for (uint64_t b : kWords) {
                    // Cutting the words to 32 bits makes some of them coincide, for instance
                    // 0x100000000 with 0. The repeats are harmless and the loops stay the same for
                    // both widths.
                    const uint64_t x = bitsIn(bits, a), y = bitsIn(bits, b);
                    std::optional<uint64_t> want;
                    if (bits == 32) {
                        auto r = intOp<uint32_t>(op, uint32_t(x), uint32_t(y));
                        // Widens the 32-bit result to the common type while keeping an empty one
                        // empty.
                        want = r ? std::optional<uint64_t>(*r) : std::nullopt;
                    } else {
                        want = intOp<uint64_t>(op, x, y);
                    }
                    // Operands without a defined result are not run at all; a zero divisor would
                    // trap in the unguarded division.
                    if (want) {
                        // Only the low bits are compared, so nothing is assumed about the upper
                        // half of the word after a 32-bit operation.
                        EXPECT_EQ(bitsIn(bits, probes->run(name, {x, y}).value), *want)
                            << name << " " << std::hex << x << ", " << y;
                    }
                }
            }
        }
    }
}

// A zero operand counts as many zeros as the operand has bits.
TEST_F(PrimValues, BitCountsAgreeWithC)
{
    for (uint64_t w : kWords) {
        // The words whose low half is zero, such as 0x100000000, test the 32-bit count of zero as
        // well.
        const uint32_t v32 = uint32_t(w);
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTPOP), 32), {v32}).value & 0xffffffff,
                  uint64_t(std::popcount(v32)));
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTLZ), 32), {v32}).value & 0xffffffff,
                  uint64_t(std::countl_zero(v32)));
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTTZ), 32), {v32}).value & 0xffffffff,
                  uint64_t(std::countr_zero(v32)));
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTPOP), 64), {w}).value, uint64_t(std::popcount(w)));
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTLZ), 64), {w}).value, uint64_t(std::countl_zero(w)));
        EXPECT_EQ(probes->run(opName("count", int(pureop::CTTZ), 64), {w}).value, uint64_t(std::countr_zero(w)));
    }
    // Spells out the answers for zero as plain numbers, independently of the library functions
    // used above.
    EXPECT_EQ(probes->run(opName("count", int(pureop::CTLZ), 32), {0}).value & 0xffffffff, 32u);
    EXPECT_EQ(probes->run(opName("count", int(pureop::CTTZ), 64), {0}).value, 64u);
}

// ---- float operations ----

template <class F>
void checkFloatOps(Probes& probes, int bits, const std::vector<F>& values)
{
    for (pureop op : kFloatOps) {
        const std::string name = opName("float", int(op), bits);
        const int n = operandCount(op);
        for (F a : values) {
            // An operand that the operation does not take is held at a single 0, which avoids
            // repeating the same check for every value in the list.
            for (F b : n >= 2 ? values : std::vector<F>{F(0)}) {
                // The addend -0.0 leaves a product's own sign of zero intact, while 1 and 1e-3
                // bring rounding of the sum into play.
                for (F c : n == 3 ? std::vector<F>{F(1), F(-0.0), F(1e-3)} : std::vector<F>{F(0)}) {
                    // Three words are passed whatever the arity; for the shorter operations the
                    // rest are the zeros chosen by the loops.
                    uint64_t got = probes.run(name, {bitsOf(a), bitsOf(b), bitsOf(c)}).value;
                    const F r = bits == 32 ? F(floatOf(got)) : F(doubleOf(got));
                    bool ok = false;
                    // One match among the permitted results is enough, and for every operation but
                    // FMA there is just one.
                    for (F want : floatOp(op, a, b, c)) {
                        ok = ok || sameFloat(r, want);
                    }
                    EXPECT_TRUE(ok) << name << "(" << a << ", " << b << ", " << c << ") gave " << r
                                    << ", C gives " << floatOp(op, a, b, c)[0];
                }
            }
        }
    }
}

// FREM is among them: the remainder of fmod over signed zeros,
// infinities, NaN, subnormals and quotients far beyond 2^64.
TEST_F(PrimValues, FloatOperationsAgreeWithC)
{
    checkFloatOps<double>(*probes, 64, doubles());
    checkFloatOps<float>(*probes, 32, floats());
}

// Takes quotients near the limit of the format. DBL_MAX over the smallest subnormal is about
// 2^2098, while one fprem step lowers the exponent difference by at most 63, so the loop has to go
// round more than thirty times.
TEST_F(PrimValues, RemainderOfHugeQuotientsIsExact)
{
    const std::string name = opName("float", int(pureop::FREM), 64);
    const double sub = std::numeric_limits<double>::denorm_min();
    struct Case {
        double x, y;
    };
    for (Case c : {Case{DBL_MAX, sub}, Case{DBL_MAX, 3 * sub}, Case{1e308, 0.1}, Case{-1e308, 7.0},
                   Case{DBL_MAX, DBL_MIN}, Case{0x1p1023, 0x1.fffffffffffffp-1022}}) {
        // The remainder of two doubles is itself a double, so no rounding is allowed for and the
        // bits must agree. They include the sign, which follows the dividend, as in the case of
        // -1e308.
        EXPECT_EQ(probes->run(name, {bitsOf(c.x), bitsOf(c.y)}).value, bitsOf(std::fmod(c.x, c.y)))
            << c.x << " rem " << c.y;
    }
    const std::string nameF = opName("float", int(pureop::FREM), 32);
    // The float form has its own probe and is checked with the largest float over three times the
    // smallest.
    EXPECT_EQ(probes->run(nameF, {bitsOf(FLT_MAX), bitsOf(std::numeric_limits<float>::denorm_min() * 3)}).value,
              bitsOf(std::fmod(FLT_MAX, std::numeric_limits<float>::denorm_min() * 3)));
}

// ---- comparisons ----

TEST_F(PrimValues, IntegerComparisonsAgreeWithC)
{
    for (int bits : {32, 64}) {
        for (cmpop op : kCmpOps) {
            for (bool s : {true, false}) {
                const std::string name = opName(s ? "scmp" : "ucmp", int(op), bits);
                for (uint64_t a : kWords) {
                    for (uint64_t b : kWords) {
                        const uint64_t x = bitsIn(bits, a), y = bitsIn(bits, b);
                        // The reference has to be instantiated at the probe's width, since the
                        // sign bit of a 32-bit operand is bit 31.
                        const bool want = bits == 32 ? cmpOp<uint32_t>(op, s, uint32_t(x), uint32_t(y))
                                                     : cmpOp<uint64_t>(op, s, x, y);
                        // The whole word is compared: a probe of a comparison must return exactly
                        // 0 or 1, with no stray upper bits.
                        EXPECT_EQ(probes->run(name, {x, y}).value, uint64_t(want))
                            << name << " " << std::hex << x << ", " << y;
                    }
                }
            }
        }
    }
}

// Runs all 14 predicates over every pair from a short list in which equal, ordered and unordered
// pairs all occur.
template <class F>
void checkFloatComparisons(Probes& probes, int bits)
{
    using L = std::numeric_limits<F>;
    // NaNs of both signs are included, as the sign must make no difference to whether a pair is
    // unordered.
    const std::vector<F> values = {F(0.0), F(-0.0), F(1), F(-1), L::infinity(), -L::infinity(), L::quiet_NaN(),
                                   -L::quiet_NaN()};
    for (int op = 1; op <= 14; ++op) {
        for (F a : values) {
            for (F b : values) {
                EXPECT_EQ(probes.run(opName("fcmp", op, bits), {bitsOf(a), bitsOf(b)}).value,
                          uint64_t(fcmpOp(fcmpop(op), a, b)))
                    << "fcmpop " << op << " (" << a << ", " << b << ")";
            }
        }
    }
}

// NaN on either side, and +0 against -0 (equal).  Value 3 is ONE, 13 UNO.
TEST_F(PrimValues, FloatComparisonsAgreeWithC)
{
    checkFloatComparisons<double>(*probes, 64);
    checkFloatComparisons<float>(*probes, 32);
}

// The float's sign bit decides, not its order relative to zero, so -0.0 and a NaN with the bit set
// also count as negative.
TEST_F(PrimValues, SignTestSeesTheSignBit)
{
    for (double d : doubles()) {
        EXPECT_EQ(probes->run("fsgn_64", {bitsOf(d)}).value, uint64_t(std::signbit(d))) << d;
        // Negation flips only the sign bit, so each value is tried with both signs, the NaN and
        // the zeros among them.
        EXPECT_EQ(probes->run("fsgn_64", {bitsOf(-d)}).value, uint64_t(std::signbit(-d))) << -d;
    }
    for (float f : floats()) {
        EXPECT_EQ(probes->run("fsgn_32", {bitsOf(f)}).value, uint64_t(std::signbit(f))) << f;
        EXPECT_EQ(probes->run("fsgn_32", {bitsOf(-f)}).value, uint64_t(std::signbit(-f))) << -f;
    }
}

// ---- conversions ----

TEST_F(PrimValues, ExtensionAndTruncationAgreeWithC)
{
    // Moves the sign bit of the narrow value up to bit 63 and shifts back arithmetically, which
    // copies it downwards. For 0xf0 from 8 bits the shift is 56 and the result 0xfffffffffffffff0.
    auto sext = [](uint64_t w, int from) {
        const int shift = 64 - from;
        return static_cast<uint64_t>(static_cast<int64_t>(w << shift) >> shift);
    };
    for (uint64_t w : kWords) {
        for (int from : {8, 16, 32, 64}) {
            const uint64_t x = bitsIn(from, w);
            for (int to : {8, 16, 32, 64}) {
                if (to >= from) {
                    // Both sides are cut to the target width, because the reference always extends
                    // to the full 64 bits.
                    EXPECT_EQ(bitsIn(to, probes->run(sized(sized("sext", from), to), {x}).value),
                              bitsIn(to, sext(x, from)))
                        << "sext " << from << " to " << to << " of " << std::hex << x;
                    // The operand was already cut to the source width, so after zero extension the
                    // expected value is the operand itself.
                    EXPECT_EQ(bitsIn(to, probes->run(sized(sized("zext", from), to), {x}).value), x);
                }
                if (to <= from) {
                    EXPECT_EQ(bitsIn(to, probes->run(sized(sized("trunc", from), to), {x}).value), bitsIn(to, x));
                }
            }
        }
    }
}

TEST_F(PrimValues, IntegerToFloatAndBitsAgreeWithC)
{
    for (uint64_t w : kWords) {
        // The low half is read as signed, as the conversion does: 0xffffffff becomes -1 and so
        // -1.0, not 4294967295.0.
        const int32_t i32 = static_cast<int32_t>(uint32_t(w));
        const int64_t i64 = static_cast<int64_t>(w);
        // A float result fills only the low 32 bits of the word, so the rest is masked off before
        // comparing. Many of the larger integers have no exact float value, and then the rounding
        // must agree as well.
        EXPECT_EQ(probes->run("int_to_float_32_32", {uint32_t(w)}).value & 0xffffffff, bitsOf(float(i32)));
        EXPECT_EQ(probes->run("int_to_float_32_64", {uint32_t(w)}).value, bitsOf(double(i32)));
        EXPECT_EQ(probes->run("int_to_float_64_32", {w}).value & 0xffffffff, bitsOf(float(i64)));
        EXPECT_EQ(probes->run("int_to_float_64_64", {w}).value, bitsOf(double(i64)));
        // Moving bits between the two kinds must change none of them. The words include NaN
        // patterns, such as the one with all bits set, whose payload has to survive.
        EXPECT_EQ(probes->run("bits_to_float_64", {w}).value, w);
        EXPECT_EQ(probes->run("float_to_bits_64", {w}).value, w);
        EXPECT_EQ(probes->run("bits_to_float_32", {uint32_t(w)}).value & 0xffffffff, uint32_t(w));
        EXPECT_EQ(probes->run("float_to_bits_32", {uint32_t(w)}).value & 0xffffffff, uint32_t(w));
    }
}

// Takes the list by value because it adds boundary values of its own before running every input at
// all four target widths.
template <class F>
void checkFloatToInt(Probes& probes, int bits, std::vector<F> values)
{
    // These powers of two are the limits of the four integer types: 2^7 is the first value too
    // large for 8 bits, and -2^7 is the last that fits.
    for (int e : {7, 15, 31, 63}) {
        const F p = std::ldexp(F(1), e);
        // Adds both limits and their nearest neighbours on each side. For float, the one below
        // 2^31 is 2147483520, the largest float that still fits 32 bits.
        values.insert(values.end(), {p, -p, std::nextafter(p, F(0)), std::nextafter(-p, F(0)),
                                     std::nextafter(p, 2 * p), std::nextafter(-p, -2 * p)});
    }
    for (F x : values) {
        auto run = [&](int to) { return probes.run(sized(sized("float_to_int", bits), to), {bitsOf(x)}).value; };
        // The casts keep just the low bits of the returned word, so its upper part plays no role
        // at the narrow widths.
        EXPECT_EQ(int8_t(run(8)), floatToInt<int8_t>(x)) << x;
        EXPECT_EQ(int16_t(run(16)), floatToInt<int16_t>(x)) << x;
        EXPECT_EQ(int32_t(run(32)), floatToInt<int32_t>(x)) << x;
        EXPECT_EQ(int64_t(run(64)), floatToInt<int64_t>(x)) << x;
    }
}

// Truncation toward zero; a NaN, an infinity or any value outside the
// integer's range gives the integer's minimum.
TEST_F(PrimValues, FloatToIntTruncatesAndGivesTheMinimumOutOfRange)
{
    checkFloatToInt<double>(*probes, 64, doubles());
    checkFloatToInt<float>(*probes, 32, floats());
    // Both give the minimum, by different ways: -2^63 is in range and converts to it, while 2^63
    // is out of range and has it substituted.
    EXPECT_EQ(int64_t(probes->run("float_to_int_64_64", {bitsOf(-0x1p63)}).value), INT64_MIN);
    EXPECT_EQ(int64_t(probes->run("float_to_int_64_64", {bitsOf(0x1p63)}).value), INT64_MIN);
    // The value exceeds INT32_MAX but is below 2^31, so it truncates to INT32_MAX. A range test
    // against the maximum instead of the power of two would get this wrong.
    EXPECT_EQ(int32_t(probes->run("float_to_int_64_32", {bitsOf(2147483647.9)}).value), INT32_MAX);
    EXPECT_EQ(int32_t(probes->run("float_to_int_64_32", {bitsOf(-2.9)}).value), -2);
}

// ---- trapping arithmetic ----

template <class S>
void checkArith(Probes& probes, int bits)
{
    using U = std::make_unsigned_t<S>;
    for (arithop op : kArithOps) {
        const std::string name = opName("arith", int(op), bits);
        for (uint64_t a : kWords) {
            for (uint64_t b : kWords) {
                // Narrows through the unsigned type first, so at 32 bits the low half of the word
                // is reinterpreted as signed.
                const S x = static_cast<S>(U(a)), y = static_cast<S>(U(b));
                S want = 0;
                bool overflow = false;
                switch (op) {
                // These compiler builtins report whether the exact result fits the type of want,
                // and store the wrapped one without undefined behaviour.
                case arithop::IADD: overflow = __builtin_add_overflow(x, y, &want); break;
                case arithop::ISUB: overflow = __builtin_sub_overflow(x, y, &want); break;
                case arithop::IMUL: overflow = __builtin_mul_overflow(x, y, &want); break;
                case arithop::IDIV:
                case arithop::IREM:
                    // The remainder of the minimum by -1 would be 0 mathematically, but it counts
                    // as overflow here just like the quotient.
                    overflow = y == 0 || (x == std::numeric_limits<S>::min() && y == -1);
                    // The test comes before the division because C leaves exactly these cases
                    // undefined, and the reference itself could trap.
                    want = overflow ? 0 : op == arithop::IDIV ? S(x / y) : S(x % y);
                    break;
                }
                // Going through U fills the upper half with zeros: a 32-bit -1 is passed as
                // 0xffffffff and not as 64 set bits.
                Probes::Result r = probes.run(name, {uint64_t(U(x)), uint64_t(U(y))});
                EXPECT_EQ(r.overflowed, overflow) << name << " " << x << ", " << y;
                // On overflow only the raising is checked, as there is no result to compare.
                if (!overflow) {
                    EXPECT_EQ(static_cast<S>(U(r.value)), want) << name << " " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(PrimValues, TrappingArithmeticOverflowsWhereCDoes)
{
    checkArith<int32_t>(*probes, 32);
    checkArith<int64_t>(*probes, 64);
}

// ---- layouts ----

void PrimValues::addLayoutProbes(Context& cx)
{
    // Turns pairs of kind and width in bits into the field list that the raw record operator
    // takes.
    auto fields = [](std::vector<std::pair<numkind, int>> f) {
        std::vector<raw_ty*> v;
        for (auto [k, s] : f) {
            v.push_back(new raw_ty(k, s));
        }
        return v;
    };
    // Raw descriptors of the objects' data words, so that the closing
    // collection copies them whole.
    probes->add("raw_record_32_64_16", {cx.i32Type, cx.i64Type, cx.i16Type},
                prim<RAW_RECORD>(asdl::integer(0x192), 8,
                                 fields({{numkind::INT, 32}, {numkind::INT, 64}, {numkind::INT, 16}})),
                {.keepsObject = true});
    // Small fields placed between larger ones force padding in several places, and the 64-bit
    // float shows that a field's kind does not change its placement.
    probes->add("raw_record_8_16_8_32_f64_64", {cx.i8Type, cx.i16Type, cx.i8Type, cx.i32Type, cx.floatTypes[1], cx.i64Type},
                prim<RAW_RECORD>(asdl::integer(0x212), 8,
                                 fields({{numkind::INT, 8}, {numkind::INT, 16}, {numkind::INT, 8},
                                         {numkind::INT, 32}, {numkind::FLT, 64}, {numkind::INT, 64}})),
                {.keepsObject = true});
    // With no fields, nothing but the descriptor is left to allocate.
    probes->add("raw_record_none", {}, prim<RAW_RECORD>(asdl::integer(0x12), 8, std::vector<raw_ty*>{}),
                {.keepsObject = true});
    // Runs the same operator from two starting positions, 0 and 8, because with an alignment of 16
    // the place of the object depends on where allocation begins.
    for (int phase : {0, 8}) {
        probes->add(sized("raw_alloc_desc_16_24_at", phase), {},
                    prim<RAW_ALLOC>(std::optional<asdl::integer>(asdl::integer(0x192)), 16, 24),
                    {.keepsObject = true, .allocPhase = phase});
    }
    // A length of 13 is not a multiple of the word and so shows the rounding.
    probes->add("raw_alloc_desc_8_13", {},
                prim<RAW_ALLOC>(std::optional<asdl::integer>(asdl::integer(0x112)), 8, 13), {.keepsObject = true});
    // Without a descriptor there is no object for the test to look at afterwards, so the probe is
    // not asked to keep one.
    probes->add("raw_alloc_13", {}, prim<RAW_ALLOC>(std::optional<asdl::integer>(), 16, 13));
}

// Reads a field by copying its bytes, which is valid for any type and offset without regard to
// alignment or aliasing.
template <class T>
T fieldAt(MLValue obj, std::size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(obj) + offset, sizeof v);
    return v;
}

// The descriptor occupies the word just before the address that stands for the object.
uint64_t descriptorOf(MLValue obj)
{
    return reinterpret_cast<const uint64_t*>(obj)[-1];
}

// Each field at the next multiple of its own size; the object takes whole
// words after its descriptor.
TEST_F(PrimValues, RawRecordLayout)
{
    // The fields go to 0, 8 and 16 and end at byte 18, which rounds up to 24. With the 8 bytes of
    // the descriptor the allocation advances by 32.
    Probes::Result r = probes->run("raw_record_32_64_16", {0x11223344, 0x5566778899aabbcc, 0xddee});
    EXPECT_EQ(r.offset, 8);
    EXPECT_EQ(r.advance, 32);
    EXPECT_EQ(descriptorOf(r.object), 0x192u);
    EXPECT_EQ(fieldAt<uint32_t>(r.object, 0), 0x11223344u);
    EXPECT_EQ(fieldAt<uint64_t>(r.object, 8), 0x5566778899aabbccu);
    EXPECT_EQ(fieldAt<uint16_t>(r.object, 16), 0xddeeu);

    // The 8-bit field at 4 ends at 5, so the 32-bit one moves up to 8; it ends at 12, so the
    // double moves to 16 and the last field to 24. That makes 32 bytes of data.
    r = probes->run("raw_record_8_16_8_32_f64_64",
                    {0x81, 0x8282, 0x83, 0x84848484, bitsOf(-2.5), 0x0123456789abcdef});
    EXPECT_EQ(r.offset, 8);
    EXPECT_EQ(r.advance, 8 + 32);
    EXPECT_EQ(descriptorOf(r.object), 0x212u);
    EXPECT_EQ(fieldAt<uint8_t>(r.object, 0), 0x81u);
    EXPECT_EQ(fieldAt<uint16_t>(r.object, 2), 0x8282u);
    EXPECT_EQ(fieldAt<uint8_t>(r.object, 4), 0x83u);
    EXPECT_EQ(fieldAt<uint32_t>(r.object, 8), 0x84848484u);
    EXPECT_EQ(fieldAt<double>(r.object, 16), -2.5);
    EXPECT_EQ(fieldAt<uint64_t>(r.object, 24), 0x0123456789abcdefu);

    // The object's address lies right after the descriptor, which is also where the allocation
    // ends.
    r = probes->run("raw_record_none", {});
    EXPECT_EQ(r.offset, 8);
    EXPECT_EQ(r.advance, 8);
    EXPECT_EQ(descriptorOf(r.object), 0x12u);
}

// With an alignment above a word, the descriptor moves up so that the
// object's address is a multiple of it; the length is rounded to words.
TEST_F(PrimValues, RawAllocLayout)
{
    // The distance from the start of the allocation to the object, the total advance and the
    // descriptor that must precede the object.
    struct Case {
        const char* name;
        int64_t offset, advance;
        uint64_t desc;  // 0: none, nor an object to look at
    };
    // From position 0 the object goes to 16, and 16 + 24 gives 40. From position 8, the address 8
    // further on is already a multiple of 16, so 8 + 24 gives 32. The length 13 rounds to 16, and
    // 8 + 16 gives 24.
    for (Case c : {Case{"raw_alloc_desc_16_24_at_0", 16, 40, 0x192}, Case{"raw_alloc_desc_16_24_at_8", 8, 32, 0x192},
                   Case{"raw_alloc_desc_8_13", 8, 24, 0x112}, Case{"raw_alloc_13", 8, 24, 0}}) {
        SCOPED_TRACE(c.name);
        Probes::Result r = probes->run(c.name, {});
        EXPECT_EQ(r.offset, c.offset);
        EXPECT_EQ(r.advance, c.advance);
        // The case without a descriptor stops here, as no object was kept to read one from.
        if (c.desc != 0) {
            EXPECT_EQ(descriptorOf(r.object), c.desc);
        }
    }
}

} // namespace
