// The literal interpreters: run the byte-code program that describes a
// compilation unit's constants and return the value it builds.
//
// The program comes from outside (a bin file, or a byte vector that ML code
// hands over), so neither interpreter trusts it: every read stays within
// the given length, every pop, save index and count is checked, and a
// malformed program ends the process through Die with the offset of the
// instruction at fault.
//
// bytes may point into the heap: the interpreters keep it as a collection
// root and reread it after every collection.
//
// runtime/literals holds both interpreters, the old format's and the
// current one's, and what they share: the machine and the objects built.
#pragma once

#include <cstdint>

#include "ml-base.h"

struct MLState;

constexpr uint32_t LiteralMagic = 0x20190921;
constexpr uint32_t LiteralMagicV1 = 0x19981022;

// The program of length bytes: unit when it is shorter than 9 bytes;
// programs with the old magic go to BuildLiteralsV1.
MLValue BuildLiterals(MLState* msp, const uint8_t* bytes, int length);
// The old format, instructions from offset start; unit when length < 1.
MLValue BuildLiteralsV1(MLState* msp, const uint8_t* bytes, int start, int length);
