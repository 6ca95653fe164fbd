// Blasting: one ML value, with everything it reaches, as a self-contained
// byte string (an ML byte vector), and back.
//
// A blast begins with an ImageHeader (image-format.h) of magic BlastMagic
// and a BlastHeader.  An unboxed blast (KindBlastUnboxed) is exactly these
// 60 bytes; its root is the value itself, a tagged value.  A boxed blast
// (KindBlastBoxed) goes on with the externs table, one ArenaInfo per
// non-empty arena (record, pair, string, array), and the arenas' data, with
// no gap.  In the record, pair and array data a pointer to a blasted object
// is a BlastAddress, a pointer to a C object an external word; the string
// data are raw bytes.  Its root is a BlastAddress or an external word.
//
// runtime/blast holds the blast collection and its completion, the blast
// writer (BlastOut) and reader (BlastIn) with the check of a blast's data,
// over the sections, writers and tables of runtime/image.
#pragma once

#include <cstdint>

#include "ml-base.h"

struct MLState;

struct BlastHeader {
    uint32_t numArenas;     // 0 in an unboxed blast
    uint32_t numBOKinds;    // 0
    uint32_t reserved0;     // 0
    uint32_t reserved1;     // 0
    uint64_t root;
};
static_assert(sizeof(BlastHeader) == 24);

// ImageHeader + BlastHeader, and with the externs table's count and size.
constexpr uint64_t UnboxedBlastSzB = 60;
constexpr uint64_t BoxedBlastFixedSzB = 68;

// (arena index << 56) | byte offset of the object's first data word within
// that arena's data.
constexpr int BlastArenaShift = 56;
constexpr uint64_t BlastOffsetMask = 0x00ffffffffffffff;
constexpr uint64_t MakeBlastAddress(int arena, uint64_t offset)
{
    return (uint64_t(arena) << BlastArenaShift) | offset;
}
constexpr int BlastAddrArena(uint64_t a) { return int(a >> BlastArenaShift); }
constexpr uint64_t BlastAddrOffset(uint64_t a) { return a & BlastOffsetMask; }

// The blast of value as an ML byte vector at the allocation pointer, or
// unit when the value reaches a C address that is not registered.  The
// heap afterwards holds what it held before (or, when the blast collection
// ran out of repair space, what a collection of the generations it reached
// leaves).  A value that reaches a code object ends the process.
MLValue BlastOut(MLState* msp, MLValue value);

// The value of a blast of `length` bytes, its objects young in generation
// 1; on a malformed blast *error = 1 and unit.  The bytes lie outside the
// heap or begin at the first data word of a heap object (they may move in a
// collection).  A name in the externs table that this runtime does not
// provide is fatal.
MLValue BlastIn(MLState* msp, const uint8_t* bytes, uint64_t length, int* error);
