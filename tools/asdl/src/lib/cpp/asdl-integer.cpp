// asdl-integer.cpp -- the arbitrary-precision integer of the ASDL pickle
// library.

#include "asdl/asdl-integer.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

#include "asdl/asdl-stream.hpp"

namespace asdl {

static_assert(sizeof(long long) == 8 && sizeof(long) <= 8 && sizeof(int) == 4,
              "asdl::integer assumes 32-bit int and 64-bit long long");

namespace {

// The digits of a magnitude below 2^64: none for 0, one below 2^32, else two.
void set_magnitude(std::vector<uint32_t>& digits, uint64_t m)
{
    if (m == 0) {
        return;
    }
    if (m <= 0xFFFFFFFFu) {
        digits.push_back(static_cast<uint32_t>(m));
    } else {
        digits.reserve(2);
        digits.push_back(static_cast<uint32_t>(m >> 32));
        digits.push_back(static_cast<uint32_t>(m));
    }
}

// |n| without overflow (2^63 for the smallest value).
uint64_t magnitude(long long n)
{
    return n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
}

// Index of the first non-zero digit, digits.size() when there is none.
std::size_t first_nonzero(const std::vector<uint32_t>& digits)
{
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == 0) {
        ++i;
    }
    return i;
}

} // namespace

// ------------------------------------------------------------ constructors

integer::integer(int n) : _sign(n < 0)
{
    set_magnitude(_digits, magnitude(n));
}

integer::integer(unsigned int n) : _sign(false)
{
    set_magnitude(_digits, n);
}

integer::integer(long n) : _sign(n < 0)
{
    set_magnitude(_digits, magnitude(n));
}

integer::integer(unsigned long n) : _sign(false)
{
    set_magnitude(_digits, n);
}

integer::integer(long long n) : _sign(n < 0)
{
    set_magnitude(_digits, magnitude(n));
}

integer::integer(unsigned long long n) : _sign(false)
{
    set_magnitude(_digits, n);
}

integer::integer(bool negative, std::vector<uint32_t> digits)
    : _sign(negative), _digits(std::move(digits))
{
}

// ----------------------------------------------------------------- decoder

integer::integer(instream& is) : _sign(false)
{
    // Step 1: the first byte, then the further chunks (kept in a small
    // buffer; a long form spills into a vector, whose size is bounded by the
    // bytes actually read).
    uint8_t b = is.getb();
    _sign = (b & 0x40) != 0;
    const uint32_t c0 = b & 0x3F;

    constexpr std::size_t small_max = 16;
    uint8_t small[small_max];
    std::vector<uint8_t> large;
    std::size_t k = 0; // number of further chunks
    while ((b & 0x80) != 0) {
        b = is.getb();
        const uint8_t x = b & 0x7F;
        if (k < small_max) {
            small[k] = x;
        } else {
            if (k == small_max) {
                large.assign(small, small + small_max);
            }
            large.push_back(x);
        }
        ++k;
    }
    const uint8_t* chunks = k <= small_max ? small : large.data();

    // Steps 2 and 3: the bit count, in 64-bit arithmetic (k is bounded by
    // the bytes read, so 7k cannot overflow).
    const int firstBits = static_cast<int>(std::bit_width(c0)); // 0 to 6
    const int64_t nbits = static_cast<int64_t>(firstBits) + 7 * static_cast<int64_t>(k);
    if (nbits <= 0) {
        return; // zero, keeping the sign
    }
    const std::size_t ndigits = static_cast<std::size_t>((nbits + 31) / 32);

    if (nbits <= 64) {
        // Common case: the whole magnitude fits a 64-bit accumulator.
        uint64_t v = c0;
        for (std::size_t i = 0; i < k; ++i) {
            v = (v << 7) | chunks[i];
        }
        if (ndigits == 1) {
            _digits.push_back(static_cast<uint32_t>(v));
        } else {
            _digits.reserve(2);
            _digits.push_back(static_cast<uint32_t>(v >> 32));
            _digits.push_back(static_cast<uint32_t>(v));
        }
        return;
    }

    // Step 4, the reference method: shift the chunks into the digits from
    // the most significant end; the top digit takes nbits mod 32 bits (32
    // when that is 0), every other digit 32.
    _digits.reserve(ndigits);
    const int topShare = static_cast<int>(nbits % 32);
    int avail = topShare == 0 ? 32 : topShare;
    uint32_t w = 0;
    auto shiftIn = [&](uint32_t x, int s) {
        if (s <= avail) {
            w = (w << s) | x;
            avail -= s;
        } else {
            const int rest = s - avail; // 1 to 7
            _digits.push_back((w << avail) | (x >> rest));
            w = x & ((1u << rest) - 1);
            avail = 32 - rest;
        }
    };
    shiftIn(c0, firstBits);
    for (std::size_t i = 0; i < k; ++i) {
        shiftIn(chunks[i], 7);
    }
    _digits.push_back(w); // avail is 0 here: w holds the last digit
}

// ------------------------------------------------------------------ writer

void integer::write(outstream& os) const
{
    const std::size_t f = first_nonzero(_digits);
    const std::size_t nd = _digits.size() - f; // significant digits
    if (nd == 0) {
        os.putb(0x00);
        return;
    }
    // digit j counted from the least significant end (0 beyond the top)
    auto digit = [&](std::size_t j) -> uint64_t {
        return j < nd ? _digits[_digits.size() - 1 - j] : 0;
    };
    // `width` (<= 7) bits of the magnitude starting at bit `lo`
    auto bits = [&](std::size_t lo, unsigned width) -> uint8_t {
        const std::size_t j = lo / 32;
        const unsigned off = static_cast<unsigned>(lo % 32);
        const uint64_t pair = digit(j) | (digit(j + 1) << 32);
        return static_cast<uint8_t>((pair >> off) & ((1u << width) - 1));
    };

    const std::size_t nbits = 32 * (nd - 1) + std::bit_width(_digits[f]);
    const std::size_t k = nbits <= 6 ? 0 : (nbits - 6 + 6) / 7; // further chunks
    const unsigned firstWidth = static_cast<unsigned>(nbits - 7 * k); // 1 to 6
    uint8_t first = bits(7 * k, firstWidth);
    if (_sign) {
        first |= 0x40;
    }
    if (k > 0) {
        first |= 0x80;
    }
    os.putb(first);
    for (std::size_t j = k; j-- > 0;) {
        uint8_t x = bits(7 * j, 7);
        if (j > 0) {
            x |= 0x80;
        }
        os.putb(x);
    }
}

// ------------------------------------------------------------- conversions

bool integer::isZero() const
{
    return first_nonzero(_digits) == _digits.size();
}

bool integer::toInt32(int32_t& n) const
{
    switch (_digits.size()) {
    case 0:
        n = 0;
        return false;
    case 1: {
        const uint32_t d0 = _digits[0];
        if (_sign) {
            if (d0 > 0x80000000u) {
                return true;
            }
            n = static_cast<int32_t>(0u - d0); // -d0, also for 0x80000000
        } else {
            if (d0 > 0x7FFFFFFFu) {
                return true;
            }
            n = static_cast<int32_t>(d0);
        }
        return false;
    }
    default:
        return true;
    }
}

bool integer::toInt(int& n) const
{
    int32_t r;
    if (toInt32(r)) {
        return true;
    }
    n = r;
    return false;
}

bool integer::toInt64(int64_t& n) const
{
    switch (_digits.size()) {
    case 0:
        n = 0;
        return false;
    case 1: {
        const uint64_t d0 = _digits[0];
        n = _sign ? -static_cast<int64_t>(d0) : static_cast<int64_t>(d0);
        return false;
    }
    case 2: {
        const uint64_t m = (static_cast<uint64_t>(_digits[0]) << 32) | _digits[1];
        if (_sign) {
            if (m > (uint64_t{1} << 63)) {
                return true;
            }
            n = static_cast<int64_t>(0ull - m); // -m, also for 2^63
        } else {
            if (_digits[0] >= 0x80000000u) {
                return true;
            }
            n = static_cast<int64_t>(m);
        }
        return false;
    }
    default:
        return true;
    }
}

bool integer::toUInt32(uint32_t& n) const
{
    switch (_digits.size()) {
    case 0:
        n = 0;
        return false;
    case 1:
        n = _digits[0];
        return false;
    default:
        return true;
    }
}

bool integer::toUInt(unsigned int& n) const
{
    uint32_t r;
    if (toUInt32(r)) {
        return true;
    }
    n = r;
    return false;
}

bool integer::toUInt64(uint64_t& n) const
{
    switch (_digits.size()) {
    case 0:
        n = 0;
        return false;
    case 1:
        n = _digits[0];
        return false;
    case 2:
        n = (static_cast<uint64_t>(_digits[0]) << 32) | _digits[1];
        return false;
    default:
        return true;
    }
}

namespace {

[[noreturn]] void does_not_fit(const integer& v, const char* type)
{
    throw std::out_of_range("asdl::integer " + v.toString() + " does not fit in " + type);
}

// The value through the reporting conversion, or std::out_of_range.
template <class T>
T fitting(const integer& v, bool (integer::*conv)(T&) const, const char* type)
{
    T n;
    if ((v.*conv)(n)) {
        does_not_fit(v, type);
    }
    return n;
}

} // namespace

int integer::toInt() const { return fitting<int>(*this, &integer::toInt, "int"); }
int32_t integer::toInt32() const { return fitting<int32_t>(*this, &integer::toInt32, "int32_t"); }
int64_t integer::toInt64() const { return fitting<int64_t>(*this, &integer::toInt64, "int64_t"); }
unsigned int integer::toUInt() const { return fitting<unsigned int>(*this, &integer::toUInt, "unsigned int"); }
uint32_t integer::toUInt32() const { return fitting<uint32_t>(*this, &integer::toUInt32, "uint32_t"); }
uint64_t integer::toUInt64() const { return fitting<uint64_t>(*this, &integer::toUInt64, "uint64_t"); }

// ------------------------------------------------------ printing, equality

std::string integer::toString() const
{
    std::vector<uint32_t> mag(_digits.begin() + static_cast<std::ptrdiff_t>(first_nonzero(_digits)),
                              _digits.end());
    if (mag.empty()) {
        return "0";
    }
    // repeated division by 10^9, collecting groups of nine decimal digits
    std::vector<uint32_t> groups;
    while (!mag.empty()) {
        uint64_t rem = 0;
        for (uint32_t& d : mag) {
            const uint64_t cur = (rem << 32) | d;
            d = static_cast<uint32_t>(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        groups.push_back(static_cast<uint32_t>(rem));
        const std::size_t z = first_nonzero(mag);
        mag.erase(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(z));
    }
    std::string s = _sign ? "-" : "";
    s += std::to_string(groups.back());
    for (std::size_t i = groups.size() - 1; i-- > 0;) {
        const std::string g = std::to_string(groups[i]);
        s.append(9 - g.size(), '0');
        s += g;
    }
    return s;
}

bool operator==(const integer& a, const integer& b)
{
    if (a.isNegative() != b.isNegative()) {
        return false;
    }
    const std::size_t fa = first_nonzero(a._digits);
    const std::size_t fb = first_nonzero(b._digits);
    return std::equal(a._digits.begin() + static_cast<std::ptrdiff_t>(fa), a._digits.end(),
                      b._digits.begin() + static_cast<std::ptrdiff_t>(fb), b._digits.end());
}

} // namespace asdl
