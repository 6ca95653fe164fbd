// A tiny assembler for literal programs, and a printer of the values they
// build, so that a test states a program and its result in one line each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "literals.h"
#include "ml-base.h"

// Current format: the header, then instructions.  The named instructions
// take the shortest encoding of their argument; op() and the raw emitters
// write any byte sequence, malformed ones included.
struct LitAsm {
    std::vector<uint8_t> code;

    explicit LitAsm(uint32_t numSaves = 0, uint32_t magic = LiteralMagic, uint32_t wordSize = 64);

    LitAsm& op(uint8_t b) { return u8(b); }
    LitAsm& u8(uint8_t b);
    LitAsm& u16(uint16_t v) { return be(v, 2); }
    LitAsm& u32(uint32_t v) { return be(v, 4); }
    LitAsm& u64(uint64_t v) { return be(v, 8); }
    LitAsm& be(uint64_t v, int nbytes);
    LitAsm& chars(std::string_view s);

    LitAsm& Int(int64_t n);
    LitAsm& Word(uint64_t w);      // BOXED_INT, 64-bit argument
    LitAsm& Real(double d);
    LitAsm& Str(std::string_view s);
    LitAsm& Record(uint32_t n);
    LitAsm& Vector(uint32_t n);
    LitAsm& Raw(const std::vector<uint64_t>& words);
    LitAsm& Raw64(const std::vector<uint64_t>& words);
    LitAsm& Save(uint16_t slot);
    LitAsm& Load(uint16_t slot);
    LitAsm& Ret() { return op(0xff); }
};

// Old format: the 8-byte header, then opcode and 32-bit argument pairs.
struct LitAsmV1 {
    std::vector<uint8_t> code;

    LitAsmV1();
    LitAsmV1& op(uint8_t opcode, uint32_t arg);
    LitAsmV1& byte(uint8_t b);
    LitAsmV1& be(uint64_t v, int nbytes);
    LitAsmV1& Real(double d);
    LitAsmV1& Str(std::string_view s);
    LitAsmV1& Ret() { return byte(0xff); }
};

// A compact rendering: 5, "abc", (a, b), #[a, b], raw[0x1, 0x2],
// raw64[0x3ff8000000000000]; unit renders as the integer 0 it shares a
// word with.
std::string Show(MLValue v);
