// cfg-testing-support.cpp -- primitives of the CFG test support.

#include "cfg-testing-support.hpp"

#include <iomanip>
#include <stdexcept>
#include <vector>

namespace talvo::cfgtest {

// ------------------------------------------------------------- RandomSource

uint64_t RandomSource::bits(int n)
{
    // Keeps the low n bits (n = 3 masks with 7). 64 is handled apart because shifting a 64-bit
    // value by 64 is undefined.
    return n >= 64 ? _engine() : _engine() & ((uint64_t(1) << n) - 1);
}

// The distribution includes both bounds, hence n - 1; n must be at least 1.
int RandomSource::below(int n)
{
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(_engine));
}

int RandomSource::int30()
{
    // forms of 1 to 4 bytes hold magnitudes of 5, 13, 21 and 29 bits
    const int m = static_cast<int>(bits(5 + 8 * below(4)));
    // ~m is -m - 1, so 5 bits give -32 to 31 and the widest form -2^29 to 2^29 - 1.
    return boolean() ? ~m : m;
}

unsigned int RandomSource::uint30()
{
    // Without a sign each form holds one bit more than in int30: 6, 14, 22 or 30.
    return static_cast<unsigned int>(bits(6 + 8 * below(4)));
}

bool RandomSource::boolean()
{
    return (_engine() & 1) != 0;
}

uint8_t RandomSource::byte()
{
    // mostly small, as enumerators are, but every byte now and then
    return below(4) == 0 ? static_cast<uint8_t>(bits(8)) : static_cast<uint8_t>(below(8) + 1);
}

std::string RandomSource::string()
{
    // Length 0 to 12, with any byte value, NUL and quotes included.
    std::string s(static_cast<std::size_t>(below(13)), '\0');
    for (char& c : s) {
        c = static_cast<char>(bits(8));
    }
    return s;
}

asdl::integer RandomSource::integer()
{
    switch (below(4)) {
    case 0:
        return asdl::integer(static_cast<long long>(int30()));
    case 1:
        return asdl::integer(static_cast<long long>(_engine()));
    // Reaches the values from 2^63 up, which the signed case above cannot give.
    case 2:
        return asdl::integer(static_cast<unsigned long long>(_engine()));
    default: {
        std::vector<uint32_t> digits(static_cast<std::size_t>(below(4) + 1));
        for (uint32_t& d : digits) {
            d = static_cast<uint32_t>(_engine());
        }
        digits[0] |= 1;  // no leading zero digit: the value is as wide as it looks
        return asdl::integer(boolean(), std::move(digits));
    }
    }
}

std::optional<asdl::integer> RandomSource::integerOption()
{
    if (boolean()) {
        return std::nullopt;
    }
    return integer();
}

LambdaVar::lvar RandomSource::lvar()
{
    // Widths of 5, 13, ... 61 bits, one for each encoded length of write_lvar, so long forms turn
    // up as often as short ones.
    return static_cast<LambdaVar::lvar>(bits(5 + 8 * below(8)));
}

int RandomSource::seqLength(int depth)
{
    // Depth 0 gives an empty sequence, which lets recursive generation end.
    return depth > 0 ? below(maxSeq + 1) : 0;
}

// ---------------------------------------------------------- lambda variables

void write_lvar(asdl::outstream& os, LambdaVar::lvar v)
{
    // The limit is what the longest form holds: 5 bits in the first byte and 7 * 8 after it.
    if (v < 0 || v > (LambdaVar::lvar(1) << 61) - 1) {
        throw std::out_of_range("write_lvar: " + std::to_string(v) + " is outside 0 .. 2^61-1");
    }
    const auto u = static_cast<unsigned long long>(v);
    int n = 0;  // bytes after the first
    // Finds the smallest n whose 5 + 8n bits hold u. For 1000, 1000 >> 5 is 31 and 1000 >> 13 is
    // 0, so n = 1 and the bytes are 0x23 0xE8.
    while (n < 7 && (u >> (5 + 8 * n)) != 0) {
        ++n;
    }
    // The count takes the top three bits; the loop above leaves at most 5 bits of u for the rest.
    // The other bytes follow, highest first.
    os.putb(static_cast<uint8_t>((n << 5) | (u >> (8 * n))));
    for (int i = n - 1; i >= 0; --i) {
        os.putb(static_cast<uint8_t>(u >> (8 * i)));
    }
}

LambdaVar::lvar random_lvar(RandomSource& r)
{
    return r.lvar();
}

void print(std::ostream& out, LambdaVar::lvar v)
{
    out << v;
}

// ---------------------------------------------------------- other primitives

namespace {

// The map being filled, not owned; null while nothing is recorded. One global serves all streams.
ByteRoles* recording = nullptr;

// The key is the pickle's size so far, which is the offset of the next byte, so call this just
// before writing it. While recording, os must be a memory_outstream, as the cast is unchecked.
void noteRole(asdl::outstream& os, const char* type)
{
    if (recording != nullptr) {
        // only the tests' small pickles are recorded: a copy per byte is fine
        (*recording)[static_cast<asdl::memory_outstream&>(os).get_pickle().size()] = type;
    }
}

} // namespace

// The map must outlive this object. Use one recorder at a time: the destructor sets null and does
// not bring back an earlier map.
RecordByteRoles::RecordByteRoles(ByteRoles& roles)
{
    recording = &roles;
}

RecordByteRoles::~RecordByteRoles()
{
    recording = nullptr;
}

void writeTag(asdl::outstream& os, int tag, const char* type)
{
    noteRole(os, type);
    os.putb(static_cast<uint8_t>(tag));
}

void writeBool(asdl::outstream& os, bool v)
{
    noteRole(os, "bool");
    // False is 1 and true is 2, unlike the presence byte of writeIntegerOption, which is 0 or 1.
    os.putb(v ? 2 : 1);
}

void writeEnumByte(asdl::outstream& os, int v)
{
    // Checked before writing, so a failing value leaves the stream as it was.
    if (v < 0 || v > 255) {
        throw std::out_of_range("an enumeration value of " + std::to_string(v)
                                + " does not fit its byte");
    }
    os.putb(static_cast<uint8_t>(v));
}

void writeIntegerOption(asdl::outstream& os, const std::optional<asdl::integer>& v)
{
    noteRole(os, "integer?");
    os.putb(v.has_value() ? 1 : 0);
    if (v.has_value()) {
        v->write(os);
    }
}

void printString(std::ostream& out, const std::string& s)
{
    out << '"';
    for (const char c : s) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as a long hex
        // number without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '"' || c == '\\') {
            // A newline prints as \x0a. The width lasts for one output only, but base and fill
            // stay set, so they are put back.
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned(b)
                << std::dec << std::setfill(' ');
        } else {
            out << c;
        }
    }
    out << '"';
}

void printIntegerOption(std::ostream& out, const std::optional<asdl::integer>& v)
{
    if (v.has_value()) {
        out << v->toString();
    } else {
        out << "NONE";
    }
}

void badTag(const char* type, int tag)
{
    throw std::logic_error(std::string("a ") + type + " node with tag " + std::to_string(tag));
}

} // namespace talvo::cfgtest
