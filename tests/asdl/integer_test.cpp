// asdl::integer -- decoding (the documented examples and an
// independent reference decoder), constructors, conversions, the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "asdl/asdl.hpp"
#include "test-util.hpp"

using asdl_test::bytes;
using asdl_test::hex;
using Digits = std::vector<uint32_t>;

namespace {

// Decodes one integer from the front of p. When `left` is given it receives the number of bytes
// not consumed, so a caller that appends one extra byte can expect exactly 1 and catch a decoder
// that reads too far or stops early.
asdl::integer decode(const std::string& p, std::size_t* left = nullptr)
{
    asdl::memory_instream is(p);
    asdl::integer v(is);
    if (left != nullptr) {
        *left = is.available();
    }
    return v;
}

// Returns the pickled bytes of v alone, written to a fresh memory stream, so results can be
// compared byte for byte or passed back to decode().
std::string encode(const asdl::integer& v)
{
    asdl::memory_outstream os;
    v.write(os);
    return os.get_pickle();
}

// ------------------------------------------------ independent reference
//
// Decodes by spelling the magnitude out as a string of bits (most
// significant first), padding it on the left to a whole number of 32-bit
// digits, and cutting it into digits.  Shares nothing with the library.
struct RefValue {
    // The raw sign bit, kept even when the magnitude is zero: the form 40 gives true here although
    // its decimal is "0".
    bool sign = false;
    // Most significant digit first, with leading zero digits kept, to match what getDigits()
    // returns after decoding.
    Digits digits;
    std::string decimal; // "-" prefix when sign and the magnitude is not 0
    std::size_t consumed = 0;
};

// In the first byte, bit 7 means more bytes follow, bit 6 is the sign and the low 6 bits start the
// magnitude; each further byte has the same continuation bit and 7 magnitude bits. For 80 40 the
// first chunk adds no bits, the second adds 1000000, and the single digit is 64.
RefValue reference_decode(const std::string& p)
{
    RefValue r;
    std::string bits;
    std::size_t i = 0;
    // at() throws std::out_of_range on an empty or truncated form, so p has to hold a complete
    // integer.
    unsigned char b = static_cast<unsigned char>(p.at(i++));
    r.sign = (b & 0x40) != 0;
    const unsigned c0 = b & 0x3F;
    // c0's significant bits: from its highest set bit down
    bool seen = false;
    // Leading zeros are skipped in this chunk alone; later chunks contribute their full 7 bits.
    // This decides the digit count: 90 followed by four chunks has 5 + 28 = 33 bits and two
    // digits, while 80 followed by four has 28 bits and one.
    for (int bit = 5; bit >= 0; --bit) {
        const bool one = ((c0 >> bit) & 1) != 0;
        seen = seen || one;
        if (seen) {
            bits.push_back(one ? '1' : '0');
        }
    }
    // The condition looks at the byte read last, so the loop ends after the first byte whose top
    // bit is clear.
    while ((b & 0x80) != 0) {
        b = static_cast<unsigned char>(p.at(i++));
        for (int bit = 6; bit >= 0; --bit) {
            bits.push_back(((b >> bit) & 1) != 0 ? '1' : '0');
        }
    }
    r.consumed = i;
    // Rounds up: 33 bits need (33 + 31) / 32 = 2 digits, and no bits need 31 / 32 = 0, so a zero
    // first chunk on its own gives an empty digit list.
    const std::size_t nd = (bits.size() + 31) / 32;
    // Padding goes on the left so that the last bit stays the units bit; 33 bits receive 31 zeros
    // in front.
    const std::string padded = std::string(nd * 32 - bits.size(), '0') + bits;
    for (std::size_t d = 0; d < nd; ++d) {
        uint32_t w = 0;
        for (std::size_t j = 0; j < 32; ++j) {
            w = w * 2 + (padded[d * 32 + j] == '1' ? 1 : 0);
        }
        r.digits.push_back(w);
    }
    // decimal by doubling a decimal string once per bit
    std::string dec = "0"; // least significant digit first
    // For bits 101 the value goes 0, 1, 2, 5. A decimal digit gives at most 9 * 2 + 1 = 19, so the
    // carry is 0 or 1 and one push_back is enough to extend the string.
    for (char bit : bits) {
        int carry = bit == '1' ? 1 : 0;
        for (char& c : dec) {
            const int v = (c - '0') * 2 + carry;
            c = static_cast<char>('0' + v % 10);
            carry = v / 10;
        }
        if (carry != 0) {
            dec.push_back(static_cast<char>('0' + carry));
        }
    }
    // The digits were built units first, so that a carry could be appended at the end; they are
    // turned round for printing.
    std::reverse(dec.begin(), dec.end());
    // Zero gets no minus sign even if the sign bit was set, matching toString().
    r.decimal = (r.sign && dec != "0" ? "-" : "") + dec;
    return r;
}

// A random pickle form of an integer: k further chunks, random bits.
std::string random_form(std::mt19937_64& rng, std::size_t k)
{
    std::string p;
    // Seven random bits cover the sign and the first chunk, so negative zero and unshortened forms
    // can occur. The continuation bit is added separately because it must agree with k.
    uint8_t first = static_cast<uint8_t>(rng() & 0x7F);
    if (k > 0) {
        first |= 0x80;
    }
    p.push_back(static_cast<char>(first));
    for (std::size_t j = 0; j < k; ++j) {
        uint8_t x = static_cast<uint8_t>(rng() & 0x7F);
        if (rng() % 4 == 0) {
            x = 0; // plenty of zero chunks, leading ones included
        }
        // Each further byte but the last carries the continuation bit. With k = 2 the form has
        // three bytes and their top bits are 1, 1, 0.
        if (j + 1 < k) {
            x |= 0x80;
        }
        p.push_back(static_cast<char>(x));
    }
    return p;
}

} // namespace

// ------------------------------------------------- the documented examples

TEST(AsdlIntegerDecode, PartExamples)
{
    struct Case {
        std::string bytes;
        bool sign;
        Digits digits;
    };
    // Some rows by arithmetic: 90 has first chunk 16, and 16 * 2^28 = 2^32, giving {1, 0}. 81 with
    // nine chunks of ones has 1 + 63 = 64 one bits. 82 with nine zero chunks is 2 * 2^63 = 2^64.
    // C0 with six zero chunks has 42 bits, so two zero digits, and keeps its sign.
    const std::vector<Case> cases = {
        {bytes({0x00}), false, {}},
        {bytes({0x40}), true, {}},
        {bytes({0x05}), false, {5}},
        {bytes({0x45}), true, {5}},
        {bytes({0x3F}), false, {63}},
        {bytes({0x80, 0x40}), false, {64}},
        {bytes({0x90, 0x80, 0x80, 0x80, 0x00}), false, {1, 0}},
        {bytes({0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), false,
         {0xFFFFFFFF, 0xFFFFFFFF}},
        {bytes({0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), false, {1, 0, 0}},
        {bytes({0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), true, {0, 0}},
    };
    for (const auto& c : cases) {
        // Starts from a value that cannot be right, so a decode that left it unset would show.
        std::size_t left = 99;
        const asdl::integer v = decode(c.bytes + "!", &left);
        EXPECT_EQ(v.getSign() != 0, c.sign) << hex(c.bytes);
        EXPECT_EQ(v.getDigits(), c.digits) << hex(c.bytes);
        EXPECT_EQ(left, 1u) << "decoder took the wrong number of bytes: " << hex(c.bytes);
    }
}

TEST(AsdlIntegerDecode, PartExampleConversions)
{
    // The reference-taking conversions return true when the value does not fit and then leave the
    // argument alone. Starting from 42 makes both a stored 0 and an untouched argument visible.
    int64_t i64 = 42;
    uint64_t u64 = 42;
    int32_t i32 = 42;
    uint32_t u32 = 42;

    // 40: negative zero converts to 0
    const asdl::integer nz = decode(bytes({0x40}));
    EXPECT_FALSE(nz.toInt64(i64));
    EXPECT_EQ(i64, 0);
    EXPECT_FALSE(nz.toInt32(i32));
    EXPECT_EQ(i32, 0);
    EXPECT_FALSE(nz.toUInt64(u64));
    EXPECT_EQ(u64, 0u);
    EXPECT_TRUE(nz.isZero());
    EXPECT_FALSE(nz.isNegative());
    EXPECT_EQ(nz.toString(), "0");
    // Equality goes by value: negative zero equals the default integer although getSign() differs
    // between them.
    EXPECT_EQ(nz, asdl::integer());

    // 45: -5
    EXPECT_FALSE(decode(bytes({0x45})).toInt64(i64));
    EXPECT_EQ(i64, -5);

    // 2^32: toUInt64 gives 4294967296, toUInt32 does not fit
    const asdl::integer p32 = decode(bytes({0x90, 0x80, 0x80, 0x80, 0x00}));
    EXPECT_FALSE(p32.toUInt64(u64));
    EXPECT_EQ(u64, 4294967296u);
    u32 = 42;
    EXPECT_TRUE(p32.toUInt32(u32));
    EXPECT_EQ(u32, 42u) << "argument must be untouched";

    // 2^64 - 1
    const asdl::integer m64 =
        decode(bytes({0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_FALSE(m64.toUInt64(u64));
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    i64 = 42;
    // The magnitude fills all 64 bits, which is above 2^63 - 1, so the signed conversion refuses
    // what the unsigned one has just accepted.
    EXPECT_TRUE(m64.toInt64(i64));
    EXPECT_EQ(i64, 42);

    // 2^64: nothing fits
    const asdl::integer p64 =
        decode(bytes({0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}));
    int ii = 42;
    unsigned uu = 42;
    // 2^64 has three digits, {1, 0, 0}, which is more than any of the machine types can take;
    // toString() has no such bound.
    EXPECT_TRUE(p64.toInt(ii));
    EXPECT_TRUE(p64.toInt32(i32));
    EXPECT_TRUE(p64.toInt64(i64));
    EXPECT_TRUE(p64.toUInt(uu));
    EXPECT_TRUE(p64.toUInt32(u32));
    EXPECT_TRUE(p64.toUInt64(u64));
    EXPECT_EQ(p64.toString(), "18446744073709551616");

    // negative zero with two digits: toInt64 gives 0, toInt32 does not fit
    const asdl::integer nz2 = decode(bytes({0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}));
    i64 = 42;
    // Fit is judged by the number of digits before their value. Two zero digits are within the two
    // allowed for 64 bits but exceed the one allowed for 32 bits, so toInt32 refuses even a zero.
    EXPECT_FALSE(nz2.toInt64(i64));
    EXPECT_EQ(i64, 0);
    i32 = 42;
    EXPECT_TRUE(nz2.toInt32(i32));
    EXPECT_EQ(i32, 42);
    EXPECT_TRUE(nz2.isZero());
    EXPECT_EQ(nz2, asdl::integer(0));
}

// ----------------------------------------------------- conversion table

TEST(AsdlIntegerConvert, Int32Boundaries)
{
    int32_t n = 42;
    // The range is not symmetric: magnitude 2^31 fits with the sign set and gives the minimum, but
    // does not fit without it, and one more is too large either way.
    EXPECT_FALSE(asdl::integer(true, {0x80000000}).toInt32(n));
    EXPECT_EQ(n, std::numeric_limits<int32_t>::min());
    n = 42;
    EXPECT_TRUE(asdl::integer(true, {0x80000001}).toInt32(n));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(asdl::integer(false, {0x80000000}).toInt32(n));
    EXPECT_FALSE(asdl::integer(false, {0x7FFFFFFF}).toInt32(n));
    EXPECT_EQ(n, 0x7FFFFFFF);
    // A set sign on a zero digit still converts to plain 0, and so does an empty digit list.
    EXPECT_FALSE(asdl::integer(true, {0}).toInt32(n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(asdl::integer(false, {}).toInt32(n));
    EXPECT_EQ(n, 0);
    n = 42;
    EXPECT_TRUE(asdl::integer(false, {0, 1}).toInt32(n)) << "two digits never fit";
    EXPECT_EQ(n, 42);
    // toInt is toInt32
    int m = 42;
    EXPECT_FALSE(asdl::integer(true, {0x80000000}).toInt(m));
    EXPECT_EQ(m, std::numeric_limits<int>::min());
    EXPECT_TRUE(asdl::integer(true, {0x80000001}).toInt(m));
}

TEST(AsdlIntegerConvert, Int64Boundaries)
{
    int64_t n = 42;
    // The same asymmetry at 64 bits: {0x80000000, 0} is 2^63, which is accepted as a negative
    // value and refused as a positive one.
    EXPECT_FALSE(asdl::integer(true, {0x80000000, 0}).toInt64(n));
    EXPECT_EQ(n, std::numeric_limits<int64_t>::min());
    n = 42;
    EXPECT_TRUE(asdl::integer(false, {0x80000000, 0}).toInt64(n));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(asdl::integer(true, {0x80000000, 1}).toInt64(n));
    EXPECT_FALSE(asdl::integer(false, {0x7FFFFFFF, 0xFFFFFFFF}).toInt64(n));
    EXPECT_EQ(n, std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(asdl::integer(true, {0x7FFFFFFF, 0xFFFFFFFF}).toInt64(n));
    EXPECT_EQ(n, -std::numeric_limits<int64_t>::max());
    // A single digit above the int32_t range must be widened before it is negated; negating within
    // 32 bits would give 1 instead of -4294967295.
    EXPECT_FALSE(asdl::integer(true, {0xFFFFFFFF}).toInt64(n));
    EXPECT_EQ(n, -int64_t{0xFFFFFFFF});
    EXPECT_FALSE(asdl::integer(false, {0xFFFFFFFF}).toInt64(n));
    EXPECT_EQ(n, int64_t{0xFFFFFFFF});
    EXPECT_FALSE(asdl::integer(false, {0, 7}).toInt64(n)) << "leading zero digit";
    EXPECT_EQ(n, 7);
    n = 42;
    EXPECT_TRUE(asdl::integer(false, {0, 0, 7}).toInt64(n)) << "three digits never fit";
    EXPECT_EQ(n, 42);
}

// The unsigned conversions return the magnitude, so -7 gives 7 and not a wrapped value. The limit
// on the number of digits still holds.
TEST(AsdlIntegerConvert, UnsignedIgnoreSign)
{
    uint32_t u = 0;
    EXPECT_FALSE(asdl::integer(true, {7}).toUInt32(u));
    EXPECT_EQ(u, 7u);
    unsigned v = 0;
    EXPECT_FALSE(asdl::integer(true, {0xFFFFFFFF}).toUInt(v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    uint64_t w = 0;
    // Most significant digit first: 1 * 2^32 + 2 = 0x100000002.
    EXPECT_FALSE(asdl::integer(true, {1, 2}).toUInt64(w));
    EXPECT_EQ(w, 0x100000002u);
    w = 42;
    EXPECT_TRUE(asdl::integer(false, {0, 0, 1}).toUInt64(w));
    EXPECT_EQ(w, 42u);
    u = 42;
    EXPECT_TRUE(asdl::integer(false, {0, 1}).toUInt32(u));
    EXPECT_EQ(u, 42u);
}

// These overloads return the value itself and so have no result left for reporting failure; a
// value that does not fit throws std::out_of_range instead.
TEST(AsdlIntegerConvert, ValueReturningForms)
{
    EXPECT_EQ(asdl::integer(-5).toInt(), -5);
    EXPECT_EQ(asdl::integer(-5).toInt32(), -5);
    EXPECT_EQ(asdl::integer(-5LL).toInt64(), -5);
    EXPECT_EQ(asdl::integer(5u).toUInt(), 5u);
    EXPECT_EQ(asdl::integer(5u).toUInt32(), 5u);
    EXPECT_EQ(asdl::integer(~0ull).toUInt64(), ~0ull);
    EXPECT_THROW(asdl::integer(~0ull).toInt64(), std::out_of_range);
    EXPECT_THROW(asdl::integer(1ull << 32).toUInt32(), std::out_of_range);
    EXPECT_THROW(asdl::integer(1ull << 32).toInt(), std::out_of_range);
    EXPECT_THROW(asdl::integer(true, {1, 0, 0}).toUInt64(), std::out_of_range);
}

// ---------------------------------------------------------- constructors

TEST(AsdlIntegerConstruct, FromMachineIntegers)
{
    // getSign() is compared as zero or nonzero, so the check does not depend on which nonzero
    // value stands for negative.
    auto check = [](const asdl::integer& v, bool sign, const Digits& d) {
        EXPECT_EQ(v.getSign() != 0, sign);
        EXPECT_EQ(v.getDigits(), d);
    };
    // Zero is stored as an empty digit list, not as {0}, whatever type it comes from. The later
    // zero cases check this for the other constructors.
    check(asdl::integer(), false, {});
    check(asdl::integer(0), false, {});
    check(asdl::integer(5), false, {5});
    check(asdl::integer(-5), true, {5});
    // The magnitude 2^31 has no int32_t representation, so a constructor that merely negated its
    // argument would overflow here. The int64_t minimum below is the same case at 2^63.
    check(asdl::integer(std::numeric_limits<int32_t>::min()), true, {0x80000000});
    check(asdl::integer(std::numeric_limits<int32_t>::max()), false, {0x7FFFFFFF});
    check(asdl::integer(uint32_t{0}), false, {});
    check(asdl::integer(std::numeric_limits<uint32_t>::max()), false, {0xFFFFFFFF});
    check(asdl::integer(int64_t{0}), false, {});
    check(asdl::integer(int64_t{-5}), true, {5});
    check(asdl::integer(int64_t{0xFFFFFFFF}), false, {0xFFFFFFFF});
    check(asdl::integer(int64_t{1} << 32), false, {1, 0});
    // One past a full 32-bit digit: the lower digit is 0 and must still be stored, or the value
    // would read as -1.
    check(asdl::integer(-(int64_t{1} << 32)), true, {1, 0});
    check(asdl::integer(std::numeric_limits<int64_t>::min()), true, {0x80000000, 0});
    check(asdl::integer(std::numeric_limits<int64_t>::max()), false, {0x7FFFFFFF, 0xFFFFFFFF});
    check(asdl::integer(uint64_t{0}), false, {});
    check(asdl::integer(std::numeric_limits<uint64_t>::max()), false, {0xFFFFFFFF, 0xFFFFFFFF});
    check(asdl::integer(uint64_t{1} << 32), false, {1, 0});
    // int64_t is the same type as just one of long and long long, so these four calls check that
    // the remaining types also find an unambiguous constructor.
    check(asdl::integer(7LL), false, {7});
    check(asdl::integer(-7L), true, {7});
    check(asdl::integer(7ULL), false, {7});
    check(asdl::integer(7UL), false, {7});
}

TEST(AsdlIntegerConstruct, CopyAndMove)
{
    asdl::integer a(true, {1, 2, 3});
    asdl::integer b = a;
    EXPECT_EQ(b.getDigits(), (Digits{1, 2, 3}));
    // The digits and the sign must both arrive in c. What a holds afterwards is not checked, so
    // nothing here may rely on it.
    asdl::integer c = std::move(a);
    EXPECT_EQ(c.getDigits(), (Digits{1, 2, 3}));
    EXPECT_EQ(c.getSign(), 1);
    b = asdl::integer(9);
    EXPECT_EQ(b.getDigits(), Digits{9});
}

TEST(AsdlIntegerConstruct, MachineValuesConvertBack)
{
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 rng(31337);
    for (int i = 0; i < 20000; ++i) {
        // Shifting by a random 0 to 63 spreads the values over all bit lengths; unshifted 64-bit
        // numbers would almost never be small enough for one digit.
        const int64_t s = static_cast<int64_t>(rng() >> (rng() % 64));
        const int64_t sv = (rng() & 1) != 0 ? s : -s;
        int64_t back = 0;
        ASSERT_FALSE(asdl::integer(sv).toInt64(back));
        ASSERT_EQ(back, sv);
        const uint64_t u = rng() >> (rng() % 64);
        uint64_t uback = 0;
        ASSERT_FALSE(asdl::integer(u).toUInt64(uback));
        ASSERT_EQ(uback, u);
        // A shift of 32 to 63 leaves at most 32 bits. When exactly 32 remain, the cast can give a
        // negative number, so both signs are covered.
        const int32_t s32 = static_cast<int32_t>(rng() >> (32 + rng() % 32));
        int32_t back32 = 0;
        ASSERT_FALSE(asdl::integer(s32).toInt32(back32));
        ASSERT_EQ(back32, s32);
        ASSERT_EQ(asdl::integer(sv).toString(), std::to_string(sv));
        ASSERT_EQ(asdl::integer(u).toString(), std::to_string(u));
    }
}

// ----------------------------------------------------------------- writer

TEST(AsdlIntegerWrite, Table)
{
    // The writer produces the shortest form: leading zero digits vanish and zero loses its sign,
    // giving 00 and not 40. 8191 = 63 * 128 + 127 is the last value with two bytes; 8192 = 64 *
    // 128 needs a third, because 64 does not fit in the 6 bits of the first byte.
    const std::vector<std::pair<asdl::integer, std::string>> cases = {
        {asdl::integer(0), bytes({0x00})},
        {asdl::integer(true, {}), bytes({0x00})},
        {asdl::integer(true, {0, 0}), bytes({0x00})},
        {asdl::integer(5), bytes({0x05})},
        {asdl::integer(-5), bytes({0x45})},
        {asdl::integer(63), bytes({0x3F})},
        {asdl::integer(-63), bytes({0x7F})},
        {asdl::integer(64), bytes({0x80, 0x40})},
        {asdl::integer(-64), bytes({0xC0, 0x40})},
        {asdl::integer(8191), bytes({0xBF, 0x7F})},
        {asdl::integer(8192), bytes({0x80, 0xC0, 0x00})},
        {asdl::integer(uint64_t{1} << 32), bytes({0x90, 0x80, 0x80, 0x80, 0x00})},
        {asdl::integer(std::numeric_limits<uint64_t>::max()),
         bytes({0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {asdl::integer(false, {1, 0, 0}),
         bytes({0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {asdl::integer(false, {0, 0, 5}), bytes({0x05})},
    };
    for (const auto& [v, p] : cases) {
        // Both sides go through hex() so that a mismatch prints readable bytes.
        EXPECT_EQ(hex(encode(v)), hex(p)) << v.toString();
    }
}

TEST(AsdlIntegerWrite, RandomRoundTrips)
{
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 5000; ++i) {
        // Zero to eleven digits, so the empty list, which stands for zero, is drawn as well.
        Digits d(rng() % 12);
        for (auto& x : d) {
            x = static_cast<uint32_t>(rng());
        }
        // Random 32-bit digits are rarely small. Shifting the top one in about a third of the
        // cases varies the bit length of the number and with it the size of the first chunk.
        if (!d.empty() && rng() % 3 == 0) {
            d[0] = static_cast<uint32_t>(d[0] >> (rng() % 32));
        }
        // the normal form: no leading zero digit
        Digits norm(std::find_if(d.begin(), d.end(), [](uint32_t x) { return x != 0; }), d.end());
        const bool sign = (rng() & 1) != 0;
        const asdl::integer v(sign, d);
        const std::string p = encode(v);
        std::size_t left = 99;
        const asdl::integer back = decode(p, &left);
        ASSERT_EQ(left, 0u);
        // v may hold leading zero digits that back has lost, so this also relies on equality
        // comparing values and not digit lists.
        ASSERT_EQ(back, v);
        ASSERT_EQ(back.getDigits(), norm) << "shortest form decodes to the normal form";
        // The sign survives unless the value is zero, where the writer drops it.
        ASSERT_EQ(back.getSign() != 0, sign && !norm.empty());
        ASSERT_EQ(back.toString(), v.toString());
        // The reference reads the writer's output too; otherwise a mistake shared by the writer
        // and the decoder would cancel out in the round trip.
        const RefValue ref = reference_decode(p);
        ASSERT_EQ(ref.digits, norm);
        ASSERT_EQ(ref.decimal, v.toString());
    }
}

// The option bytes are put by hand: 1 followed by the integer, then 0 for an absent value. Reading
// two options in a row shows that the first takes exactly its own bytes, since any other count
// would misplace the second.
TEST(AsdlIntegerWrite, ThroughOption)
{
    asdl::memory_outstream os;
    os.putb(1);
    asdl::integer(-1000000).write(os);
    os.putb(0);
    asdl::memory_instream is(os.get_pickle());
    const auto a = asdl::read_integer_option(is);
    const auto b = asdl::read_integer_option(is);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->toInt32(), -1000000);
    EXPECT_FALSE(b.has_value());
}

// ------------------------------------- decoder vs the independent reference

TEST(AsdlIntegerDecode, AgainstReferenceRandomForms)
{
    std::mt19937_64 rng(8086);
    for (int i = 0; i < 20000; ++i) {
        std::size_t k = rng() % 24;
        // One form in a hundred gets 100 to 499 further chunks, which is up to about 3500 bits.
        if (i % 100 == 0) {
            k = 100 + rng() % 400; // some long forms (the digit-by-digit path)
        }
        const std::string p = random_form(rng, k);
        const RefValue ref = reference_decode(p);
        std::size_t left = 99;
        const asdl::integer v = decode(p + "x", &left);
        ASSERT_EQ(left, 1u) << hex(p);
        // Random forms include negative zeros, so the raw sign is compared here; the decimal text
        // would hide it.
        ASSERT_EQ(v.getSign() != 0, ref.sign) << hex(p);
        ASSERT_EQ(v.getDigits(), ref.digits) << hex(p);
        ASSERT_EQ(v.toString(), ref.decimal) << hex(p);
    }
}

TEST(AsdlIntegerDecode, AgainstReferenceEveryLengthAndTopChunk)
{
    // every count of further chunks up to 40 with every first chunk, chunks
    // all ones and all zeros: every split of the top digit's share
    for (std::size_t k = 0; k <= 40; ++k) {
        // The first chunk stops at 63, which leaves the sign bit clear, so the sign is expected to
        // be 0 throughout. The three loops give 41 * 64 * 3 = 7872 forms.
        for (unsigned c0 = 0; c0 < 64; ++c0) {
            // 0x55 alternates ones and zeros within a chunk, so a chunk placed one bit off changes
            // the digits, which chunks of equal bits could conceal.
            for (int fill : {0x00, 0x7F, 0x55}) {
                std::string p(1, static_cast<char>(c0 | (k > 0 ? 0x80 : 0)));
                for (std::size_t j = 0; j < k; ++j) {
                    p.push_back(static_cast<char>(fill | (j + 1 < k ? 0x80 : 0)));
                }
                const RefValue ref = reference_decode(p);
                const asdl::integer v = decode(p);
                ASSERT_EQ(v.getDigits(), ref.digits) << hex(p);
                ASSERT_EQ(v.getSign(), 0) << hex(p);
            }
        }
    }
}

TEST(AsdlIntegerDecode, AgainstInt128)
{
    // a third check for values below 2^127: plain 128-bit arithmetic
    std::mt19937_64 rng(1999);
    for (int i = 0; i < 20000; ++i) {
        const std::size_t k = rng() % 18; // up to 6 + 7*17 = 125 bits
        const std::string p = random_form(rng, k);
        // The mask removes the continuation and sign bits, so m is the magnitude alone.
        unsigned __int128 m = static_cast<unsigned char>(p[0]) & 0x3F;
        for (std::size_t j = 1; j < p.size(); ++j) {
            m = (m << 7) | (static_cast<unsigned char>(p[j]) & 0x7F);
        }
        const asdl::integer v = decode(p);
        unsigned __int128 got = 0;
        // Rebuilds the magnitude from the most significant digit down. 125 bits make at most four
        // digits, so the shifts lose nothing, and leading zero digits do not change the result.
        for (uint32_t d : v.getDigits()) {
            got = (got << 32) | d;
        }
        // Compared as two 64-bit halves, low half first.
        ASSERT_EQ(static_cast<uint64_t>(got), static_cast<uint64_t>(m)) << hex(p);
        ASSERT_EQ(static_cast<uint64_t>(got >> 64), static_cast<uint64_t>(m >> 64)) << hex(p);
    }
}

TEST(AsdlIntegerDecode, DigitCountFollowsByteCount)
{
    // leading zero chunks give leading zero digits
    for (std::size_t k = 1; k <= 64; ++k) {
        // The first chunk is zero and adds no bits, so the length comes from the k further chunks:
        // k = 5 gives 35 bits and the digits {0, 1}, k = 4 gives 28 bits and {1}.
        std::string p(1, static_cast<char>(0x80));
        for (std::size_t j = 0; j < k; ++j) {
            p.push_back(static_cast<char>(j + 1 < k ? 0x80 : 0x01));
        }
        const asdl::integer v = decode(p);
        const std::size_t nbits = 7 * k;
        ASSERT_EQ(v.getDigits().size(), (nbits + 31) / 32) << k;
        // The value is 1 for each k; just the number of zero digits before it grows, and
        // toString() must not show them.
        ASSERT_EQ(v.getDigits().back(), 1u);
        ASSERT_EQ(v.toString(), "1");
    }
}

TEST(AsdlIntegerDecode, VeryLongForm)
{
    // 2^(7*100000) - 1: 100001 bytes, all ones
    const std::size_t k = 100000;
    // The first byte carries no value bits but cannot be left out: the next chunk is 127, too
    // large for the 6 bits available in the first byte.
    std::string p(1, static_cast<char>(0x80));
    p.append(k - 1, static_cast<char>(0xFF));
    p.push_back(0x7F);
    const asdl::integer v = decode(p);
    const std::size_t nbits = 7 * k;
    ASSERT_EQ(v.getDigits().size(), (nbits + 31) / 32);
    // The full-digit case is separate because a shift by 0 would give (1 << 0) - 1 = 0 instead of
    // all ones. It is the case taken here: 700000 = 21875 * 32. With 35 bits the top digit would
    // be (1 << 3) - 1 = 7.
    const uint32_t top = nbits % 32 == 0 ? 0xFFFFFFFFu : (1u << (nbits % 32)) - 1;
    EXPECT_EQ(v.getDigits().front(), top);
    for (std::size_t i = 1; i < v.getDigits().size(); ++i) {
        ASSERT_EQ(v.getDigits()[i], 0xFFFFFFFFu);
    }
    // p is already the shortest form, so writing the value back must reproduce it byte for byte.
    EXPECT_EQ(encode(v), p);
}
