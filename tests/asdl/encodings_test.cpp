// Primitive encodings, value <-> bytes in both directions,
// random round trips, streams over files and memory, moves, writer refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "asdl/asdl.hpp"
#include "test-util.hpp"

using asdl_test::bytes;
using asdl_test::hex;

namespace {

// A fresh stream for each call, so the result holds the bytes of this one value and can be
// compared whole or measured with size().
std::string pickle_uint(uint32_t v)
{
    asdl::memory_outstream os;
    asdl::write_uint(os, v);
    return os.get_pickle();
}

std::string pickle_int(int32_t v)
{
    asdl::memory_outstream os;
    asdl::write_int(os, v);
    return os.get_pickle();
}

std::string pickle_string(const std::string& s)
{
    asdl::memory_outstream os;
    asdl::write_string(os, s);
    return os.get_pickle();
}

struct UintCase {
    uint32_t value;
    std::string bytes;
};

struct IntCase {
    int32_t value;
    std::string bytes;
};

// The documented examples plus the boundaries of every form.
const std::vector<UintCase> uint_cases = {
    {0, bytes({0x00})},
    {1, bytes({0x01})},
    {0x3F, bytes({0x3F})},
    {0x40, bytes({0x40, 0x40})},
    {0xFF, bytes({0x40, 0xFF})},
    {0x100, bytes({0x41, 0x00})},
    {0x3FFF, bytes({0x7F, 0xFF})},
    {0x4000, bytes({0x80, 0x40, 0x00})},
    {0x123456, bytes({0x92, 0x34, 0x56})},
    {0x3FFFFF, bytes({0xBF, 0xFF, 0xFF})},
    {0x400000, bytes({0xC0, 0x40, 0x00, 0x00})},
    {0x12345678, bytes({0xD2, 0x34, 0x56, 0x78})},
    {0x3FFFFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
};

// A negative v is stored as m = ~v with a sign bit just below the two length bits. For -33, m is
// 32, which needs more than the five magnitude bits of one byte, so the two-byte form gives 0x40 |
// 0x20 = 0x60, then 0x20. Values v and ~v therefore take the same length, as 31 and -32 do.
const std::vector<IntCase> int_cases = {
    {0, bytes({0x00})},
    {-1, bytes({0x20})},
    {1, bytes({0x01})},
    {31, bytes({0x1F})},
    {-32, bytes({0x3F})},
    {32, bytes({0x40, 0x20})},
    {-33, bytes({0x60, 0x20})},
    {8191, bytes({0x5F, 0xFF})},
    {-8192, bytes({0x7F, 0xFF})},
    {8192, bytes({0x80, 0x20, 0x00})},
    {-8193, bytes({0xA0, 0x20, 0x00})},
    {0x1FFFFF, bytes({0x9F, 0xFF, 0xFF})},
    {-0x200000, bytes({0xBF, 0xFF, 0xFF})},
    {0x200000, bytes({0xC0, 0x20, 0x00, 0x00})},
    {-0x200001, bytes({0xE0, 0x20, 0x00, 0x00})},
    {536870911, bytes({0xDF, 0xFF, 0xFF, 0xFF})},
    {-536870912, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
};

} // namespace

// ------------------------------------------------------------ unsigned

TEST(AsdlUint, WritesTable)
{
    for (const auto& c : uint_cases) {
        EXPECT_EQ(hex(pickle_uint(c.value)), hex(c.bytes)) << "value " << c.value;
    }
}

TEST(AsdlUint, ReadsTable)
{
    for (const auto& c : uint_cases) {
        // The extra 0x2A is a sentinel: a reader that takes a byte too many or too few leaves some
        // other byte for the getb below.
        asdl::memory_instream is(c.bytes + bytes({0x2A}));
        EXPECT_EQ(asdl::read_uint(is), c.value) << hex(c.bytes);
        EXPECT_EQ(is.getb(), 0x2A) << "reader took the wrong number of bytes";
    }
}

TEST(AsdlUint, ReadsLongerForms)
{
    // the documented example: 5 as 40 05
    {
        // The top two bits of the first byte count the bytes that follow: 0x40 says one more, its
        // low six bits are 0, and (0 << 8) | 5 is 5.
        asdl::memory_instream is(bytes({0x40, 0x05}));
        EXPECT_EQ(asdl::read_uint(is), 5u);
    }
    {
        asdl::memory_instream is(bytes({0x80, 0x00, 0x05}));
        EXPECT_EQ(asdl::read_uint(is), 5u);
    }
    {
        asdl::memory_instream is(bytes({0xC0, 0x00, 0x00, 0x05}));
        EXPECT_EQ(asdl::read_uint(is), 5u);
    }
    {
        // 0x3FFF would fit in two bytes as 7F FF; here the same value is padded to four, with
        // payload bits in both of the last two bytes.
        asdl::memory_instream is(bytes({0xC0, 0x00, 0x3F, 0xFF}));
        EXPECT_EQ(asdl::read_uint(is), 0x3FFFu);
    }
}

TEST(AsdlUint, WriterRefusesValuesAboveRange)
{
    // The length takes two of the 32 bits, so 30 are left for the value. 0x40000000 is the first
    // number that needs a 31st bit, which would run into the length bits.
    for (uint32_t v : {0x40000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        asdl::memory_outstream os;
        EXPECT_THROW(asdl::write_uint(os, v), std::out_of_range) << v;
        // The range test has to come before the first byte goes out; a partial value in the stream
        // would shift everything written after it.
        EXPECT_EQ(os.get_pickle(), "") << "nothing may be written";
    }
}

// -------------------------------------------------------------- signed

TEST(AsdlInt, WritesTable)
{
    for (const auto& c : int_cases) {
        EXPECT_EQ(hex(pickle_int(c.value)), hex(c.bytes)) << "value " << c.value;
    }
}

TEST(AsdlInt, ReadsTable)
{
    for (const auto& c : int_cases) {
        asdl::memory_instream is(c.bytes + bytes({0x2A}));
        EXPECT_EQ(asdl::read_int(is), c.value) << hex(c.bytes);
        EXPECT_EQ(is.getb(), 0x2A);
    }
}

TEST(AsdlInt, ReadsLongerForms)
{
    {
        // The sign bit 0x20 is clear in 0x40, so the padded form reads the same as in the unsigned
        // case.
        asdl::memory_instream is(bytes({0x40, 0x05}));
        EXPECT_EQ(asdl::read_int(is), 5);
    }
    {
        // -1 as 60 00: sign set, m = 0
        asdl::memory_instream is(bytes({0x60, 0x00}));
        EXPECT_EQ(asdl::read_int(is), -1);
    }
    {
        // 0xE0 is length bits 11 plus the sign bit, so three bytes follow and m = 4; the value is
        // ~4 = -5.
        asdl::memory_instream is(bytes({0xE0, 0x00, 0x00, 0x04}));
        EXPECT_EQ(asdl::read_int(is), -5);
    }
}

TEST(AsdlInt, WriterRefusesValuesOutsideRange)
{
    // With the sign bit gone from the 30 payload bits, m has 29. Both 536870912 and -536870913
    // give m = 2^29, one past the largest that fits.
    for (int32_t v : {536870912, -536870913, std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::min()}) {
        asdl::memory_outstream os;
        EXPECT_THROW(asdl::write_int(os, v), std::out_of_range) << v;
        EXPECT_EQ(os.get_pickle(), "");
    }
    // The limits follow from the payload: 2^29 - 1 and -2^29 for signed values, 2^30 - 1 for
    // unsigned ones.
    EXPECT_EQ(asdl::max_int, 536870911);
    EXPECT_EQ(asdl::min_int, -536870912);
    EXPECT_EQ(asdl::max_uint, 0x3FFFFFFFu);
}

// ------------------------------------------------------------- strings

TEST(AsdlString, EmptyIsOneZeroByte)
{
    EXPECT_EQ(hex(pickle_string("")), "00");
    asdl::memory_instream is(bytes({0x00}));
    EXPECT_EQ(asdl::read_string(is), "");
}

TEST(AsdlString, Table)
{
    // A string is its length in the unsigned encoding, then its raw bytes. The third row holds a
    // zero and high bytes, which must pass unchanged since the length alone marks the end. The
    // lengths 63, 64 and 0x4000 sit where the length prefix is one byte, grows to two, and grows
    // to three.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"c", bytes({0x01, 0x63})},
        {"abc", bytes({0x03, 'a', 'b', 'c'})},
        {bytes({0x00, 0xFF, 0x80}), bytes({0x03, 0x00, 0xFF, 0x80})},
        {std::string(63, 'x'), bytes({0x3F}) + std::string(63, 'x')},
        {std::string(64, 'y'), bytes({0x40, 0x40}) + std::string(64, 'y')},
        {std::string(0x4000, 'z'), bytes({0x80, 0x40, 0x00}) + std::string(0x4000, 'z')},
    };
    for (const auto& [value, pickled] : cases) {
        EXPECT_EQ(pickle_string(value), pickled);
        asdl::memory_instream is(pickled + "tail");
        EXPECT_EQ(asdl::read_string(is), value);
        // Getting the first letter of the tail shows that the string reader stopped exactly at the
        // counted length.
        EXPECT_EQ(is.getc(), 't');
    }
}

TEST(AsdlString, ReadsLengthInLongerForm)
{
    asdl::memory_instream is(bytes({0x40, 0x02, 'o', 'k'}));
    EXPECT_EQ(asdl::read_string(is), "ok");
}

TEST(AsdlString, LargeStringRoundTrip)
{
    // The length is 3145745 = 0x300011, which is below 0x400000, so the prefix is the three bytes
    // B0 00 11.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // A fixed seed makes the contents the same on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (char& c : big) {
        c = static_cast<char>(rng());
    }
    const std::string p = pickle_string(big);
    asdl::memory_instream is(p);
    EXPECT_EQ(asdl::read_string(is), big);
}

TEST(AsdlString, LastByteMissingReadsAsFF)
{
    // The get() that runs into the end yields 0xFF; the failure
    // is reported only by the next byte taken (see the failure tests).
    asdl::memory_instream is(bytes({0x03, 'a', 'b'}));
    EXPECT_EQ(asdl::read_string(is), bytes({'a', 'b', 0xFF}));
}

// ---------------------------------------------------------- bytes, tags

TEST(AsdlBytes, GetbAndGetc)
{
    asdl::memory_instream is(bytes({0x00, 0x7F, 0x80, 0xFF, 'a'}));
    EXPECT_EQ(is.getb(), 0x00);
    EXPECT_EQ(is.getb(), 0x7F);
    EXPECT_EQ(is.getb(), 0x80);
    // The cast matters where char is signed: getc then gives -1 for this byte, which would not
    // equal the int 0xFF that getb is compared with.
    EXPECT_EQ(is.getc(), static_cast<char>(0xFF));
    EXPECT_EQ(is.getc(), 'a');
}

TEST(AsdlBytes, EndOfInputYieldsFFOnce)
{
    // One read past the end is as far as this test may go, because the next byte taken is where
    // the failure is reported.
    asdl::memory_instream is("");
    EXPECT_EQ(is.getb(), 0xFF);
}

TEST(AsdlBool, Bytes)
{
    // The encoding of a bool is 1 for false and 2 for true, not the 0 and 1 of C++.
    asdl::memory_instream is(bytes({0x01, 0x02}));
    EXPECT_FALSE(asdl_test::read_bool(is));
    EXPECT_TRUE(asdl_test::read_bool(is));
}

TEST(AsdlBytes, PutbPutc)
{
    asdl::memory_outstream os;
    os.putb(0x00);
    os.putb(0xFF);
    os.putc('q');
    EXPECT_EQ(os.get_pickle(), bytes({0x00, 0xFF, 'q'}));
}

// --------------------------------------------------------------- option

TEST(AsdlIntegerOption, AbsentAndPresent)
{
    {
        // A zero byte alone means absent; the sentinel shows that no integer is looked for after
        // it.
        asdl::memory_instream is(bytes({0x00, 0x2A}));
        EXPECT_FALSE(asdl::read_integer_option(is).has_value());
        EXPECT_EQ(is.getb(), 0x2A);
    }
    {
        // After the presence byte 0x01 the integer is the single byte 0x45, read as sign 1 and
        // digit 5. This is not the write_uint form, in which 0x45 would announce a second byte and
        // swallow the sentinel.
        asdl::memory_instream is(bytes({0x01, 0x45, 0x2A}));
        const auto v = asdl::read_integer_option(is);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->getSign(), 1);
        EXPECT_EQ(v->getDigits(), std::vector<uint32_t>{5});
        EXPECT_EQ(is.getb(), 0x2A);
    }
}

// ------------------------------------------------------------- sequence

namespace {

// The element type for read_seq, which calls the static read once for each element and collects
// the pointers. The objects come from new and belong to the test, which deletes them. The counter
// is shared by the tests, so one that checks it must set it to zero first.
struct Leaf {
    int32_t value;
    static int reads;
    static Leaf* read(asdl::instream& is)
    {
        ++reads;
        return new Leaf{asdl::read_int(is)};
    }
};
int Leaf::reads = 0;

} // namespace

TEST(AsdlSeq, ReadsElementsInOrder)
{
    Leaf::reads = 0;
    // Count 3, then 01 = 1, 20 = -1 and the two-byte 40 20 = 32, then the sentinel. Elements of
    // different lengths show that each read starts where the one before it ended.
    asdl::memory_instream is(bytes({0x03, 0x01, 0x20, 0x40, 0x20, 0x2A}));
    std::vector<Leaf*> v = asdl::read_seq<Leaf>(is);
    // An ASSERT, because the lines below index the vector and must not run on a shorter one.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->value, 1);
    EXPECT_EQ(v[1]->value, -1);
    EXPECT_EQ(v[2]->value, 32);
    EXPECT_EQ(Leaf::reads, 3);
    EXPECT_EQ(is.getb(), 0x2A);
    for (Leaf* p : v) {
        delete p;
    }
}

TEST(AsdlSeq, EmptySequence)
{
    Leaf::reads = 0;
    asdl::memory_instream is(bytes({0x00}));
    EXPECT_TRUE(asdl::read_seq<Leaf>(is).empty());
    // A count of zero must not call the element reader, which would take bytes that belong to the
    // next value.
    EXPECT_EQ(Leaf::reads, 0);
}

TEST(AsdlSeq, CountInLongerForm)
{
    // The count is a plain unsigned value, so it too may be padded: 40 01 is one element, whose
    // encoding is 05.
    asdl::memory_instream is(bytes({0x40, 0x01, 0x05}));
    std::vector<Leaf*> v = asdl::read_seq<Leaf>(is);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->value, 5);
    delete v[0];
}

// --------------------------------------------- reservations are bounded

TEST(AsdlReserve, BoundedByRemainingBytesOfMemoryStream)
{
    asdl::memory_instream is(bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(is.available(), 5u);
    // The result is the smaller of the request and the bytes left. A huge count in a short input
    // therefore cannot ask for more room than the input could fill.
    EXPECT_EQ(is.reserve_bound(1000000000), 5u);
    EXPECT_EQ(is.reserve_bound(2), 2u);
    is.getb();
    is.getb();
    EXPECT_EQ(is.reserve_bound(1000000000), 3u);
    is.getb();
    is.getb();
    is.getb();
    EXPECT_EQ(is.reserve_bound(1000000000), 0u);
    is.getb(); // runs into the end
    // The bound must stay at zero after a read beyond the end; an unsigned remainder that went
    // below zero would wrap to a huge number.
    EXPECT_EQ(is.reserve_bound(1000000000), 0u);
}

// ------------------------------------------------------- random trips

TEST(AsdlRoundTrip, RandomUints)
{
    std::mt19937_64 rng(12345);
    asdl::memory_outstream os;
    std::vector<uint32_t> values;
    for (int i = 0; i < 20000; ++i) {
        // Drawing the width first spreads the values over the four forms. Uniform 30-bit numbers
        // would take the four-byte form 255 times in 256, since those below 2^22 are just one in
        // 2^8.
        const unsigned bitsWanted = rng() % 31; // 0 to 30 bits
        // A width of 0 gives the mask 0 and so the value 0; a width of 30 gives the mask
        // 0x3FFFFFFF, the largest value the writer accepts.
        const uint32_t v = static_cast<uint32_t>(rng() & ((uint64_t{1} << bitsWanted) - 1));
        values.push_back(v);
        asdl::write_uint(os, v);
    }
    // The stream may be built from the temporary that get_pickle returns, because a
    // memory_instream copies its input.
    asdl::memory_instream is(os.get_pickle());
    for (uint32_t v : values) {
        // The values stand back to back without separators, so one misread would spoil those after
        // it; ASSERT stops at the first.
        ASSERT_EQ(asdl::read_uint(is), v);
    }
    EXPECT_EQ(is.available(), 0u);
}

TEST(AsdlRoundTrip, RandomInts)
{
    std::mt19937_64 rng(54321);
    asdl::memory_outstream os;
    std::vector<int32_t> values;
    for (int i = 0; i < 20000; ++i) {
        const unsigned bitsWanted = rng() % 30; // magnitude bits 0 to 29
        const uint32_t m = static_cast<uint32_t>(rng() & ((uint64_t{1} << bitsWanted) - 1));
        // Negating by complement keeps both signs in range: m = 0 gives -1, and m = 2^29 - 1 gives
        // -536870912, the smallest value allowed.
        const int32_t v = (rng() & 1) != 0 ? static_cast<int32_t>(~m) : static_cast<int32_t>(m);
        values.push_back(v);
        asdl::write_int(os, v);
    }
    asdl::memory_instream is(os.get_pickle());
    for (int32_t v : values) {
        ASSERT_EQ(asdl::read_int(is), v);
    }
}

TEST(AsdlRoundTrip, WriterUsesShortestForm)
{
    // the length of each form against the documented ranges
    std::mt19937_64 rng(99);
    for (int i = 0; i < 5000; ++i) {
        // The 1ull widens the sum to 64 bits; the modulus is 2^30, so max_uint itself can be
        // drawn.
        const uint32_t v = static_cast<uint32_t>(rng() % (asdl::max_uint + 1ull));
        const std::size_t len = v < 0x40 ? 1 : v < 0x4000 ? 2 : v < 0x400000 ? 3 : 4;
        ASSERT_EQ(pickle_uint(v).size(), len) << v;
        // The remainder runs from 0 to 2^30 - 1, and adding min_int moves that to the full signed
        // range, -2^29 to 2^29 - 1.
        const int32_t s = static_cast<int32_t>(rng() % (1ull << 30)) + asdl::min_int;
        // The shift gives 0 for s >= 0 and all ones for s < 0, so the XOR leaves s alone or
        // complements it: -33 becomes 32. The limits below are half the unsigned ones, as the sign
        // takes a bit.
        const uint32_t m = static_cast<uint32_t>(s ^ (s >> 31));
        const std::size_t slen = m < 0x20 ? 1 : m < 0x2000 ? 2 : m < 0x200000 ? 3 : 4;
        ASSERT_EQ(pickle_int(s).size(), slen) << s;
    }
}

TEST(AsdlRoundTrip, RandomLongerForms)
{
    // readers accept any form: encode by hand in every length that holds v
    std::mt19937_64 rng(2024);
    for (int i = 0; i < 5000; ++i) {
        // Values below 2^22 fit the three-byte form, so each is read in at least two lengths.
        const uint32_t v = static_cast<uint32_t>(rng() % (1u << 22));
        for (unsigned n = 0; n <= 3; ++n) {
            // A form with n following bytes holds 6 + 8n bits. 0x1234 is skipped at n = 0, since
            // 0x1234 >> 6 is not 0, and is first written at n = 1, as 52 34.
            if (n < 3 && (v >> (6 + 8 * n)) != 0) {
                continue;
            }
            std::string p(1, static_cast<char>((n << 6) | (v >> (8 * n))));
            // The remaining bytes go out highest first. The test comes before the decrement, so
            // the unsigned j visits n - 1 down to 0 and the loop is empty for n = 0.
            for (unsigned j = n; j-- > 0;) {
                p.push_back(static_cast<char>(v >> (8 * j)));
            }
            asdl::memory_instream is(p);
            ASSERT_EQ(asdl::read_uint(is), v) << hex(p);
        }
    }
}

TEST(AsdlRoundTrip, RandomStrings)
{
    std::mt19937_64 rng(777);
    asdl::memory_outstream os;
    std::vector<std::string> values;
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 299, which covers the empty string and both one-byte and two-byte
        // length prefixes.
        std::string s(rng() % 300, '\0');
        for (char& c : s) {
            c = static_cast<char>(rng());
        }
        values.push_back(s);
        asdl::write_string(os, s);
    }
    asdl::memory_instream is(os.get_pickle());
    for (const auto& s : values) {
        ASSERT_EQ(asdl::read_string(is), s);
    }
}

TEST(AsdlRoundTrip, MixedValuesThroughAFile)
{
    // The process id keeps test processes that run at the same time from using one another's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("asdl-test-" + std::to_string(getpid()) + ".pkl"))
            .string();
    {
        asdl::file_outstream os(path);
        asdl::write_uint(os, 0x3FFFFFFF);
        asdl::write_int(os, -536870912);
        asdl::write_string(os, "file");
        asdl::integer(-1234567890123456789LL).write(os);
        os.putb(2);
        EXPECT_TRUE(os.good());
    } // the destructor closes the file
    {
        // The file carries no type marks, so the reads must follow the order of the writes above
        // exactly.
        asdl::file_instream is(path);
        EXPECT_EQ(is.name(), path);
        EXPECT_EQ(asdl::read_uint(is), 0x3FFFFFFFu);
        EXPECT_EQ(asdl::read_int(is), -536870912);
        EXPECT_EQ(asdl::read_string(is), "file");
        int64_t n = 0;
        // False goes with a successful conversion here: n receives the exact value, so the result
        // is not a success flag.
        EXPECT_FALSE(asdl::integer(is).toInt64(n));
        EXPECT_EQ(n, -1234567890123456789LL);
        EXPECT_TRUE(asdl_test::read_bool(is));
    }
    std::filesystem::remove(path);
}

TEST(AsdlFileOutstream, TruncatesAnExistingFile)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("asdl-trunc-" + std::to_string(getpid())))
            .string();
    {
        asdl::file_outstream os(path);
        // This leaves 21 bytes, one of length and 20 of text. If the second stream overwrote in
        // place, the size would stay 21 instead of 1.
        asdl::write_string(os, "a long first content");
    }
    {
        asdl::file_outstream os(path);
        asdl::write_uint(os, 7);
    }
    // The size is taken after the inner scope, when the stream has been destroyed and its byte has
    // reached the file.
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    std::filesystem::remove(path);
}

TEST(AsdlFileOutstream, UnopenablePathLosesBytesSilently)
{
    // The constructor does not throw when the open fails; good() is how a caller finds out.
    asdl::file_outstream os("/nonexistent-dir/x/y.pkl");
    EXPECT_FALSE(os.good());
    asdl::write_string(os, "lost"); // no report, no crash
    os.flush();
}

// ---------------------------------------------------------------- moves

TEST(AsdlMoves, InstreamMoveConstructAndAssign)
{
    asdl::memory_instream a(bytes({0x01, 0x02, 0x03}));
    EXPECT_EQ(a.getb(), 1);
    asdl::instream b(std::move(a)); // slices to the base, keeps the stream
    EXPECT_EQ(b.name(), "<memory>");
    EXPECT_EQ(b.getb(), 2);
    asdl::memory_instream c(bytes({0x09}));
    // The cast picks the base class's assignment, as b is a plain instream. The stream moves with
    // its position, so c next gives 3 and not its own 9.
    static_cast<asdl::instream&>(c) = std::move(b); // deletes c's old stream
    EXPECT_EQ(c.getb(), 3);
    b = std::move(c);
    // The three bytes were used up through a, b and c in turn, so this read runs into the end of
    // the same stream.
    EXPECT_EQ(b.getb(), 0xFF);
    // a, c are moved from; the destructors must not delete any stream twice
    // (checked by the sanitizer build and by the allocator)
}

TEST(AsdlMoves, InstreamSelfMoveAssignKeepsStream)
{
    asdl::memory_instream a(bytes({0x05}));
    // p and r both name a, which makes the assignment a self-move. Deleting the target's stream
    // before taking over the source's would lose the unread 0x05.
    asdl::instream* p = &a;
    asdl::instream& r = a;
    *p = std::move(r);
    EXPECT_EQ(a.getb(), 5);
}

TEST(AsdlMoves, OutstreamMoveConstructAndAssign)
{
    asdl::memory_outstream a;
    a.putb(1);
    asdl::memory_outstream b(std::move(a));
    b.putb(2);
    EXPECT_EQ(b.get_pickle(), bytes({1, 2}));
    // A moved-from stream has no bytes and is not good, but may still be asked.
    EXPECT_EQ(a.get_pickle(), "");
    EXPECT_FALSE(a.good());
    asdl::memory_outstream c;
    c.putb(9);
    // The 9 that c held is dropped with its old stream, and writing goes on after the bytes taken
    // over from b.
    c = std::move(b);
    c.putb(3);
    EXPECT_EQ(c.get_pickle(), bytes({1, 2, 3}));
    a.flush(); // harmless on a moved-from stream
}

TEST(AsdlMoves, VectorOfStreams)
{
    std::vector<asdl::memory_instream> v;
    // Nothing is reserved, so the vector grows several times and relocates the streams it already
    // holds; each must still give its own byte afterwards.
    for (int i = 0; i < 50; ++i) {
        v.emplace_back(bytes({i}));
    }
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(v[static_cast<std::size_t>(i)].getb(), i);
    }
}

TEST(AsdlStreams, BytesAfterRootValueAreIgnored)
{
    asdl::memory_instream is(bytes({0x05, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(asdl::read_uint(is), 5u);
    // nothing else is read; destroying the stream is fine
}

TEST(AsdlStreams, MemoryInstreamCopiesItsInput)
{
    std::string data = bytes({0x07});
    asdl::memory_instream is(data);
    data[0] = 0x08;
    EXPECT_EQ(is.getb(), 7);
}

TEST(AsdlStreams, MemoryOutstreamGetPickleIsACopy)
{
    asdl::memory_outstream os;
    os.putb(1);
    // Taking the bytes does not end the stream: the later putb still appends, and this string must
    // not change with it.
    const std::string first = os.get_pickle();
    os.putb(2);
    EXPECT_EQ(first, bytes({1}));
    EXPECT_EQ(os.get_pickle(), bytes({1, 2}));
}
