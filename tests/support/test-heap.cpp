/*
 * Ties an ML state's lifetime to a C++ object and measures allocation as the byte distance between
 * two pointers.
 */
#include "test-heap.h"

TestHeap::TestHeap(uint64_t allocSzB, int numGens, int cacheGen)
{
    HeapParams params = {allocSzB, numGens, cacheGen};
    msp = AllocMLState(true, &params);
}

TestHeap::~TestHeap() { FreeMLState(msp); }

uint64_t TestHeap::allocUsed() const
{
    return uint64_t(reinterpret_cast<char*>(msp->allocPtr) - reinterpret_cast<char*>(msp->heap->allocBase));
}
