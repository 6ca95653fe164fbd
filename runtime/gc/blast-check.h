// The arenas of a boxed blast being read, and the consistency check of
// their data before relocation.
#pragma once

#include <cstdint>
#include <vector>

#include "heap.h"

struct BlastArena {
    bool present;
    uint64_t sizeB;
    Word* base;                 // where its data were read, in generation 1
    std::vector<bool> starts;   // word i is an object's first data word
};

struct BlastData {
    BlastArena arena[NumArenas];
    uint32_t numExterns;
};

// Whether the data read at the arenas' bases form objects that the heap
// can hold: known descriptors that fit their arena, every pointer a
// BlastAddress of an object's first data word, every external word naming
// an entry of the externs table, sequence headers over data of their kind
// and length.  Fills `starts`.
bool BlastDataConsistent(BlastData* d);
// Whether the root is an external word of the table or a BlastAddress of
// an object.
bool BlastRootConsistent(const BlastData* d, uint64_t root);
