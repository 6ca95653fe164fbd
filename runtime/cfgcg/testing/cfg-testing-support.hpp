// cfg-testing-support.hpp -- for tests only: what the generated writers,
// printers and random generators of the CFG form use for the types that the
// pickle library has no writer or printer for (lambda variables, booleans,
// enumerations, options), and the source of random values.

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "asdl/asdl.hpp"
#include "lambda-var.hpp"

namespace talvo::cfgtest {

/// Random values for whole CFG trees, each in the range its encoding holds
/// and spread over the lengths of its forms (so that every form is written
/// and read), from a seeded engine: the same seed gives the same tree.
class RandomSource {
public:
    explicit RandomSource(uint64_t seed) : _engine(seed) {}

    /// Uniform in 0 .. n-1.
    int below(int n);
    /// A signed integer of the pickle's int range; each form length alike.
    int int30();
    /// An unsigned integer of the pickle's uint range; each length alike.
    unsigned int uint30();
    bool boolean();
    /// Any byte, as an enumeration gets it (most often an enumerator).
    uint8_t byte();
    /// Up to 12 bytes of any value.
    std::string string();
    /// Machine-sized most of the time, now and then wider than 64 bits.
    asdl::integer integer();
    std::optional<asdl::integer> integerOption();
    /// 0 to 61 bits, each form length alike.
    LambdaVar::lvar lvar();
    /// The length of a sequence at this depth: 0 once the depth is used up.
    int seqLength(int depth);

    /// Longest sequence made while depth remains.
    int maxSeq = 3;

private:
    uint64_t bits(int n);
    std::mt19937_64 _engine;
};

// The counterparts of the primitives' readers.
void write_lvar(asdl::outstream& os, LambdaVar::lvar v);
LambdaVar::lvar random_lvar(RandomSource& r);
void print(std::ostream& out, LambdaVar::lvar v);

/// Where a pickle being written holds a byte that only some values are
/// allowed in (a tag, boolean or option byte): offset -> the type's name
/// in the readers' invalid-tag message.  A cut of the pickle just before
/// such a byte reads 0xFF there and fails with an invalid tag, any other
/// cut with the end of the input.
using ByteRoles = std::map<std::size_t, std::string>;
/// While a writer runs with roles set, it records into them.
class RecordByteRoles {
public:
    explicit RecordByteRoles(ByteRoles& roles);
    ~RecordByteRoles();
    RecordByteRoles(const RecordByteRoles&) = delete;
    RecordByteRoles& operator=(const RecordByteRoles&) = delete;
};

void writeTag(asdl::outstream& os, int tag, const char* type);
void writeBool(asdl::outstream& os, bool v);
void writeEnumByte(asdl::outstream& os, int v);
void writeIntegerOption(asdl::outstream& os, const std::optional<asdl::integer>& v);
/// A string in double quotes, bytes outside printable ASCII as \xNN.
void printString(std::ostream& out, const std::string& s);
void printIntegerOption(std::ostream& out, const std::optional<asdl::integer>& v);

/// A node whose tag is no constructor of its type: a broken tree.
[[noreturn]] void badTag(const char* type, int tag);

} // namespace talvo::cfgtest
