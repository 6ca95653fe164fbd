// To-spaces of a generation: one memory object holds all four, laid out in
// the order record, pair, string, array, each a whole number of pages
// marked with its arena id.  A pair to-space begins with two words holding
// 1 that belong to no object, so the word before any pair is never taken
// for a descriptor.
#include "heap.h"

// Whether each generation's to-space memory object was mapped by its last
// NewGeneration rather than taken from the cache (read by ToSpaceIsFresh).
static bool FreshToObj[MaxNumGens];

static MemObj* TakeMemObj(GenDesc* gen, uint64_t total)
{
    bool& fresh = FreshToObj[gen->genNum - 1];
    if (gen->cacheObj != nullptr && gen->cacheObj->sizeB >= total) {
        MemObj* m = gen->cacheObj;
        gen->cacheObj = nullptr;
        fresh = false;
        return m;
    }
    fresh = true;
    return MEM_AllocMemObj(total);
}

bool ToSpaceIsFresh(const GenDesc* gen) { return FreshToObj[gen->genNum - 1]; }

int NewGeneration(GenDesc* gen)
{
    uint64_t total = 0;
    for (int k = 0; k < NumArenas; k++) total += gen->arena[k]->tospSizeB;
    MemObj* m = TakeMemObj(gen, total);
    if (m == nullptr) return 0;
    gen->toObj = m;

    Word* p = m->base;
    for (int k = 0; k < NumArenas; k++) {
        ArenaDesc* a = gen->arena[k];
        if (a->tospSizeB == 0) {
            a->tospBase = a->nextw = a->tospTop = a->sweepNextw = nullptr;
            continue;
        }
        a->tospBase = a->nextw = a->sweepNextw = p;
        a->tospTop = p + a->tospSizeB / WordSzB;
        MarkRegion(BIBOP, p, a->tospSizeB, a->id);
        p = a->tospTop;
    }
    ArenaDesc* pairs = gen->arena[PairIndex];
    if (pairs->tospSizeB != 0) {
        pairs->tospBase[0] = pairs->tospBase[1] = 1;
        pairs->tospBase += 2;
        pairs->nextw = pairs->sweepNextw = pairs->tospBase;
    }
    return 1;
}

// Keeps the larger of the cached object and m (m on equal sizes) as the
// generation's cached memory object and releases the other.
static void CacheMemObj(GenDesc* gen, MemObj* m)
{
    if (gen->cacheObj == nullptr) {
        gen->cacheObj = m;
    } else if (m->sizeB >= gen->cacheObj->sizeB) {
        MEM_FreeMemObj(gen->cacheObj);
        gen->cacheObj = m;
    } else {
        MEM_FreeMemObj(m);
    }
}

void FreeGeneration(HeapDesc* heap, int index)
{
    GenDesc* gen = heap->gen[index];
    MemObj* m = gen->fromObj;
    if (m == nullptr) return;
    if (index < heap->cacheGen) CacheMemObj(gen, m);
    else MEM_FreeMemObj(m);
    gen->fromObj = nullptr;
    for (int k = 0; k < NumArenas; k++) {
        ArenaDesc* a = gen->arena[k];
        if (a->frspBase == nullptr) continue;
        MarkRegion(BIBOP, a->frspBase, a->frspSizeB, AidUnmapped);
        a->frspBase = a->frspTop = nullptr;
        a->frspSizeB = 0;
    }
}
