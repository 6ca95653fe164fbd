// The second half of the image reader: sections 5 to 7 of an image (big-object
// region records, arena table, data) and the relocation of every word.
#pragma once

#include <cstdint>

#include "addr-tbl.h"
#include "heap.h"
#include "image-format.h"

struct HeapInput;
struct MLState;

// Where one code object of the image went.
struct ObjReloc {
    Word oldAddr;
    BigObjDesc* desc;
};

// One big-object region of the writer: map[i] is the object on its i-th
// object page (1 KiB from firstPage), null where the image has none.
struct RegionReloc {
    Word firstPage;
    uint64_t nPages;
    ObjReloc** map;
};

// The old range of one arena of the image and where its data went.
struct RelocRange {
    Word base;
    uint64_t sizeB;     // 0 for an entry that names no arena with data
    int64_t delta;
    int gen;
};

// Everything RepairWord needs.  oldMap names the writer's ranges: each arena's
// with the id of the arena that received its data, each big-object region's
// with the big-object identifiers of generation MaxNumGens (read-heap.cpp).
struct ImageReloc {
    const char* image;          // for messages
    Bibop oldMap;
    int numGens;                // generations in the image
    const GenImageInfo* arenas; // numGens entries
    int64_t delta[MaxNumGens][NumArenas];   // new base - old base, arenas with data
    RelocRange range[256];      // by old-map identifier >> 8 (generation, kind)
    AddrTbl* regions;           // RegionReloc by the region's base
    const Word* externs;
    uint32_t numExterns;
};

void ReadHeap(HeapInput* in, const HeapHeader* hh, MLState* msp, const Word* externs, uint32_t numExterns);

// The relocated w: external words become their C address, heap and code
// pointers move with their objects, everything else is kept.  *gen receives
// the generation of a relocated pointer's target, 0 for any other word.
// A word that the image gives no place for is fatal.
Word RelocateWord(const ImageReloc* rl, Word w, int* gen);
inline Word RepairWord(const ImageReloc* rl, Word w)
{
    int gen;
    return RelocateWord(rl, w, &gen);
}
