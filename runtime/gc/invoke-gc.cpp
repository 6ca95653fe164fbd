// Collection entry points, until the collector is written: they are exact
// when a collection has nothing to do (an empty allocation space and, at
// level 0, room in every arena of generation 1) and stop the process
// otherwise.
#include "gc.h"
#include "heap-alloc.h"
#include "messages.h"

static bool Gen1HasRoomForMinor(const HeapDesc* heap)
{
    for (int k = 0; k < NumArenas; k++) {
        const ArenaDesc* a = heap->gen[0]->arena[k];
        if (ArenaHasTosp(a) && ArenaFreeB(a) < heap->allocSzB) return false;
    }
    return true;
}

static void CollectNothing(MLState* msp, int level)
{
    HeapDesc* heap = msp->heap;
    if (msp->allocPtr != heap->allocBase)
        Die("minor collection not implemented (%llu bytes allocated)",
            (unsigned long long)(reinterpret_cast<char*>(msp->allocPtr) - reinterpret_cast<char*>(heap->allocBase)));
    if (level > 0 || (level == 0 && !Gen1HasRoomForMinor(heap)))
        Die("major collection not implemented (level %d)", level);
    heap->numMinorGCs++;
    msp->storePtr = MLNil;
    msp->limitPtr = reinterpret_cast<Word*>(reinterpret_cast<char*>(heap->allocBase) + heap->allocSzB - AllocSlopSzB);
}

void InvokeGC(MLState* msp, int level) { CollectNothing(msp, level); }

void InvokeGCWithRoots(MLState* msp, int level, ...) { CollectNothing(msp, level); }
