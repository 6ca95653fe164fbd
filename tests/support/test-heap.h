// An ML state with a fresh, booted heap for a test; freed with the object.
// One at a time: the page map (BIBOP) and the virtual processor are
// process-wide, as there is one heap per process.
#pragma once

#include <cstdint>

#include "heap.h"
#include "ml-state.h"

struct TestHeap {
    MLState* msp;

    // allocSzB 0 and negative counts take the heap's defaults.
    explicit TestHeap(uint64_t allocSzB = 0, int numGens = -1, int cacheGen = -1);
    ~TestHeap();
    TestHeap(const TestHeap&) = delete;
    TestHeap& operator=(const TestHeap&) = delete;

    HeapDesc* heap() const { return msp->heap; }
    ArenaDesc* arena(int gen, int index) const { return GenOf(msp->heap, gen)->arena[index]; }
    // Bytes used in the allocation space.
    uint64_t allocUsed() const;
};
