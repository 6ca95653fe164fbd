// asdl.hpp -- the ASDL pickle library: streams and
// the readers and writers of the primitive encodings.
//
// Encodings (big-endian, no padding):
//   uint    1-4 bytes: first byte bits 7-6 = n further bytes, bits 5-0 the top
//           6 bits; range 0 .. 0x3FFFFFFF
//   int     1-4 bytes: first byte bits 7-6 = n, bit 5 = sign, bits 4-0 the top
//           5 bits of m; value m, or ~m when the sign is set;
//           range -2^29 .. 2^29-1
//   string  uint length L, then L raw bytes
//   bool    one byte, 1 = false, 2 = true (readers: is.getb(), anything else
//           is is.invalidTag(b, "bool"))
//   enum    one byte, the 1-based enumerator number (is.getb(), unchecked)
//   tag     one byte, the 1-based constructor number (is.getb(); a byte out
//           of range is is.invalidTag(b, "<type name>"))
//   option  one byte, 0 = absent, 1 = present then the value
//   seq     uint count, then the elements
//   integer (asdl::integer)
//
// A producer writes bools, enumerations, tags and option bytes with
// os.putb(byte); the library has writers only for uint, int, string and
// asdl::integer (integer::write).

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asdl/asdl-integer.hpp"
#include "asdl/asdl-stream.hpp"

namespace asdl {

/// Largest value of the unsigned encoding (also the largest string length
/// and sequence count): 2^30 - 1.
inline constexpr uint32_t max_uint = 0x3FFFFFFF;
/// Range of the signed encoding: -2^29 .. 2^29 - 1.
inline constexpr int32_t min_int = -0x20000000;
inline constexpr int32_t max_int = 0x1FFFFFFF;

/// Reads one unsigned integer.
uint32_t read_uint(instream& is);
/// Reads one signed integer.
int32_t read_int(instream& is);
/// Reads one string.
std::string read_string(instream& is);
/// Reads the option byte (0 absent, 1 present, else invalid tag for
/// "integer?") and, when present, one asdl::integer.
std::optional<integer> read_integer_option(instream& is);

/// Reads a sequence of T: a uint count n, then n elements each read with
/// T's static `T* T::read(asdl::instream&)`, in order.  Room is reserved for
/// n elements, but never more than the bytes the stream still holds.
template <typename T>
std::vector<T*> read_seq(instream& is)
{
    const uint32_t n = read_uint(is);
    std::vector<T*> seq;
    seq.reserve(is.reserve_bound(n));
    for (uint32_t i = 0; i < n; ++i) {
        seq.push_back(T::read(is));
    }
    return seq;
}

/// Writes one unsigned integer in its shortest form.  Throws
/// std::out_of_range (writing nothing) when v > max_uint.
void write_uint(outstream& os, uint32_t v);
/// Writes one signed integer in its shortest form.  Throws
/// std::out_of_range (writing nothing) when v is outside min_int .. max_int.
void write_int(outstream& os, int32_t v);
/// Writes one string: its length, then its bytes.  Throws std::out_of_range
/// (writing nothing) when the string is longer than max_uint bytes.
void write_string(outstream& os, const std::string& s);

} // namespace asdl
