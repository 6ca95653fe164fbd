// The arenas of a boxed blast being read, and the consistency check of
// their data, made in the same pass as their copy into the heap and their
// relocation.
#pragma once

#include <cstdint>
#include <vector>

#include "heap.h"

struct BlastArena {
    bool present;
    uint64_t sizeB;
    const uint8_t* src;         // its data in the blast, not word-aligned there
    Word* base;                 // where they go, in generation 1
    std::vector<uint64_t> starts;  // bit i: word i is an object's first data word
};

struct BlastData {
    BlastArena arena[NumArenas];
    uint32_t numExterns;
    const Word* externs;        // the C address of each external word's index
};

// Whether the data at the arenas' sources form objects that the heap can
// hold: known descriptors that fit their arena, every pointer a
// BlastAddress of an object's first data word, every external word naming
// an entry of the externs table, sequence headers over data of their kind
// and length.  While it checks, it copies the data to the arenas' bases,
// the record, pair and array data relocated: BlastAddresses become the
// addresses of their objects, external words the C addresses they stand
// for.  On false the copies are incomplete and must not be used; the
// sources are never changed.  Fills `starts`.
bool CheckAndCopyBlastData(BlastData* d);
// Whether the root is an external word of the table or a BlastAddress of
// an object (valid after CheckAndCopyBlastData).
bool BlastRootConsistent(const BlastData* d, uint64_t root);
