// Collector statistics since the last reset.  numAlloc counts the
// allocation space's use up to the last minor collection; the use since
// then is read from the allocation pointer, so reading changes nothing.
#include "heap.h"
#include "ml-state.h"

void ResetGCStats(HeapDesc* heap)
{
    heap->minorGCsAtReset = heap->numMinorGCs;
    heap->numAlloc = 0;
    heap->numAlloc1st = 0;
    for (int g = 0; g < heap->numGens; g++) {
        heap->gcsAtReset[g] = heap->gen[g]->numGCs;
        for (int k = 0; k < NumArenas; k++) heap->numCopied[g][k] = 0;
    }
}

static uint64_t BytesToWords(uint64_t b) { return (b + 7) >> 3; }

void GetGCStats(MLState* msp, GCStats* stats)
{
    HeapDesc* heap = msp->heap;
    uint64_t used = uint64_t(reinterpret_cast<char*>(msp->allocPtr) - reinterpret_cast<char*>(heap->allocBase));
    stats->allocWords = BytesToWords(heap->numAlloc + used);
    stats->alloc1stWords = BytesToWords(heap->numAlloc1st);
    stats->minorGCs = heap->numMinorGCs - heap->minorGCsAtReset;
    for (int g = 0; g < MaxNumGens; g++) {
        stats->copiedWords[g] = 0;
        stats->majorGCs[g] = 0;
        if (g >= heap->numGens) continue;
        uint64_t copied = 0;
        for (int k = 0; k < NumArenas; k++) copied += heap->numCopied[g][k];
        stats->copiedWords[g] = BytesToWords(copied);
        stats->majorGCs[g] = heap->gen[g]->numGCs - heap->gcsAtReset[g];
    }
    stats->wordBytes = WordSzB;
}
