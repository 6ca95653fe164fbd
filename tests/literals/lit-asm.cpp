/*
 * Emits literal programs byte by byte and turns the values they build back into text. Both
 * assemblers append to their public code vector, starting with the header that the constructor
 * writes, and return themselves so that calls chain in program order. Multi-byte numbers of either
 * format go through AppendBigEndian. Nothing here checks stack depth, slot numbers or a final
 * return, which lets tests write broken programs. Show and Join call each other to print nested
 * values.
 */
#include "lit-asm.h"

#include <cstdio>
#include <cstring>

#include "heap.h"

// Four 32-bit words, so the first instruction is at offset 16, the position that error messages
// give for it. Magic and word size are parameters so that a test can write a wrong header.
LitAsm::LitAsm(uint32_t numSaves, uint32_t magic, uint32_t wordSize)
{
    u32(magic).u32(0).u32(wordSize).u32(numSaves);
}

LitAsm& LitAsm::u8(uint8_t b)
{
    code.push_back(b);
    return *this;
}

static void AppendBigEndian(std::vector<uint8_t>& code, uint64_t v, int nbytes)
{
    // The cast keeps one byte for each shift, highest first. Negative numbers passed as uint64_t
    // thus keep their low bytes: -100 in one byte is 0x9c.
    for (int i = nbytes - 1; i >= 0; i--) code.push_back(uint8_t(v >> (8 * i)));
}

LitAsm& LitAsm::be(uint64_t v, int nbytes)
{
    AppendBigEndian(code, v, nbytes);
    return *this;
}

LitAsm& LitAsm::chars(std::string_view s)
{
    code.insert(code.end(), s.begin(), s.end());
    return *this;
}

LitAsm& LitAsm::Int(int64_t n)
{
    // The ranges are tried from narrow to wide, so the first match is the shortest form; 11 is the
    // first positive number that needs an operand.
    if (n >= 0 && n <= 10) return op(uint8_t(n));
    // -1 gives 0x0b and -5 gives 0x0f.
    if (n >= -5 && n < 0) return op(uint8_t(0x0a - n));
    if (n >= -128 && n < 128) return op(0x10).be(uint64_t(n), 1);
    if (n >= -32768 && n < 32768) return op(0x11).be(uint64_t(n), 2);
    if (n >= INT32_MIN && n <= INT32_MAX) return op(0x12).be(uint64_t(n), 4);
    return op(0x13).u64(uint64_t(n));
}

LitAsm& LitAsm::Word(uint64_t w) { return op(0x1a).u64(w); }

LitAsm& LitAsm::Real(double d)
{
    uint64_t bits;
    // Copies the bit pattern, which a cast to an integer would not keep: 1.5 becomes
    // 0x3ff8000000000000.
    memcpy(&bits, &d, 8);
    return op(0x27).u64(bits);
}

LitAsm& LitAsm::Str(std::string_view s)
{
    // One byte holds lengths up to 255; 256 would wrap to 0.
    if (s.size() < 256) op(0x2c).u8(uint8_t(s.size()));
    else op(0x2d).u64(s.size());
    return chars(s);
}

LitAsm& LitAsm::Record(uint32_t n)
{
    // Counts 1 to 7 are part of the opcode, 0x30 to 0x36; 0 has no such form and takes 0x37 with a
    // zero operand.
    if (n >= 1 && n <= 7) return op(uint8_t(0x2f + n));
    return n < 256 ? op(0x37).u8(uint8_t(n)) : op(0x38).u32(n);
}

LitAsm& LitAsm::Vector(uint32_t n) { return n < 256 ? op(0x39).u8(uint8_t(n)) : op(0x3a).u32(n); }

LitAsm& LitAsm::Raw(const std::vector<uint64_t>& words)
{
    size_t n = words.size();
    // One word gives 0x3b and two give 0x3c, without a count byte.
    if (n == 1 || n == 2) op(uint8_t(0x3a + n));
    else if (n < 256) op(0x3d).u8(uint8_t(n));
    else op(0x3e).u32(uint32_t(n));
    for (uint64_t w : words) u64(w);
    return *this;
}

LitAsm& LitAsm::Raw64(const std::vector<uint64_t>& words)
{
    if (words.size() < 256) op(0x41).u8(uint8_t(words.size()));
    else op(0x42).u32(uint32_t(words.size()));
    for (uint64_t w : words) u64(w);
    return *this;
}

LitAsm& LitAsm::Save(uint16_t slot) { return slot < 256 ? op(0x44).u8(uint8_t(slot)) : op(0x45).u16(slot); }

LitAsm& LitAsm::Load(uint16_t slot) { return slot < 256 ? op(0x46).u8(uint8_t(slot)) : op(0x47).u16(slot); }

LitAsmV1::LitAsmV1() { be(LiteralMagicV1, 4).be(0, 4); }

LitAsmV1& LitAsmV1::byte(uint8_t b)
{
    code.push_back(b);
    return *this;
}

LitAsmV1& LitAsmV1::be(uint64_t v, int nbytes)
{
    AppendBigEndian(code, v, nbytes);
    return *this;
}

// Always 5 bytes, so a second instruction after one op() is at offset 8 + 5 = 13.
LitAsmV1& LitAsmV1::op(uint8_t opcode, uint32_t arg) { return byte(opcode).be(arg, 4); }

LitAsmV1& LitAsmV1::Real(double d)
{
    uint64_t bits;
    memcpy(&bits, &d, 8);
    // This opcode has no 32-bit argument; the 8 bytes of the double follow it directly.
    return byte(4).be(bits, 8);
}

LitAsmV1& LitAsmV1::Str(std::string_view s)
{
    op(6, uint32_t(s.size()));
    code.insert(code.end(), s.begin(), s.end());
    return *this;
}

// ---- printing ----

static std::string Join(const char* open, const Word* p, size_t n, const char* close, bool hex)
{
    std::string out = open;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) out += ", ";
        if (hex) {
            // "0x", 16 digits and the final zero take 19 bytes.
            char buf[24];
            snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)p[i]);
            out += buf;
        } else {
            out += Show(p[i]);
        }
    }
    return out + close;
}

std::string Show(MLValue v)
{
    // Must come first: an unboxed integer is no address, and the tests below look up or read
    // memory through v.
    if (!IsBoxed(v)) return std::to_string(INT_MLtoC(v));
    // Objects in a pair arena have no descriptor, so this must precede ObjDesc. Unmapped
    // addresses, such as static objects, belong to no arena and go on to the descriptor. A record
    // of two fields prints the same either way.
    if (AddrToAid(v) != AidUnmapped && AidKind(AddrToAid(v)) == PairKind)
        return Join("(", PtrOf(v), 2, ")", false);
    Descriptor d = ObjDesc(v);
    if (d == DescString) return "\"" + std::string(StringChars(v), size_t(SeqLen(v))) + "\"";
    if (d == DescPolyVec) return Join("#[", PtrOf(SeqData(v)), size_t(SeqLen(v)), "]", false);
    switch (GetDescTag(d)) {
    case TagRecord: return Join("(", PtrOf(v), GetDescLen(d), ")", false);
    case TagRaw: return Join("raw[", PtrOf(v), GetDescLen(d), "]", true);
    case TagRaw64: return Join("raw64[", PtrOf(v), GetDescLen(d), "]", true);
    // An unknown descriptor is printed as a number, so that the comparison in the test fails with
    // a readable text.
    default: return "?desc " + std::to_string(d);
    }
}
