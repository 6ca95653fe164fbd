// asdl-integer.hpp -- the arbitrary-precision integer of the ASDL pickle
// library.
//
// Pickle form: first byte: bit 7 = more bytes follow, bit 6 = sign
// (1 = negative), bits 5-0 = the most significant chunk of the magnitude;
// each further byte: bit 7 = more bytes follow, bits 6-0 = the next 7 bits.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asdl {

class instream;
class outstream;

/// Signed arbitrary-precision integer: a sign flag and the magnitude as
/// base-2^32 digits, most significant first.  The constructors from machine
/// integers store no digit for zero and no leading zero digit; the decoder
/// may (its digit count follows from the number of bytes read).  A value
/// with the sign set and no (or only zero) digits is a negative zero, which
/// every operation treats as zero.
class integer {
public:
    /// Zero: not negative, no digits.
    integer() : _sign(false) {}

    // From machine integers (the int32_t, uint32_t, int64_t and uint64_t
    // documented forms; all standard integer types are given so that each
    // fixed-width type and every integer literal has an exact match).
    integer(int n);
    integer(unsigned int n);
    integer(long n);
    integer(unsigned long n);
    integer(long long n);
    integer(unsigned long long n);

    /// The given representation, taken as it is (no normalisation).
    integer(bool negative, std::vector<uint32_t> digits);

    /// Decodes one value of the pickle form from `is`.
    explicit integer(instream& is);

    integer(const integer&) = default;
    integer(integer&&) noexcept = default;
    integer& operator=(const integer&) = default;
    integer& operator=(integer&&) noexcept = default;
    ~integer() = default;

    /// Writes the value in the shortest pickle form (zero, negative zero
    /// included, is the single byte 00).
    void write(outstream& os) const;

    /// 1 when the sign flag is set (negative, or a negative zero), else 0.
    int getSign() const { return _sign ? 1 : 0; }
    /// The digits, most significant first.
    const std::vector<uint32_t>& getDigits() const { return _digits; }
    /// Whether every digit is zero (no digits, or only zero digits).
    bool isZero() const;
    /// Whether the value is below zero (sign set and not zero).
    bool isNegative() const { return _sign && !isZero(); }

    // Conversions: false on success after storing the result, true when the
    // value does not fit (the argument is then untouched).  The unsigned ones
    // convert the magnitude and never look at the sign.
    bool toInt(int& n) const;
    bool toInt32(int32_t& n) const;
    bool toInt64(int64_t& n) const;
    bool toUInt(unsigned int& n) const;
    bool toUInt32(uint32_t& n) const;
    bool toUInt64(uint64_t& n) const;

    // Value-returning forms of the same conversions; they throw
    // std::out_of_range when the value does not fit.
    int toInt() const;
    int32_t toInt32() const;
    int64_t toInt64() const;
    unsigned int toUInt() const;
    uint32_t toUInt32() const;
    uint64_t toUInt64() const;

    /// The value in decimal ("-" before a negative value; "0" for any zero).
    std::string toString() const;

    /// Numeric equality (a negative zero equals zero; leading zero digits
    /// are ignored).
    friend bool operator==(const integer& a, const integer& b);

private:
    bool _sign;
    std::vector<uint32_t> _digits;
};

} // namespace asdl
