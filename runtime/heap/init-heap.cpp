// Creation and release of the heap.  All 14 generations get descriptors;
// the first numGens are in use.  Booting gives generation 1 its to-spaces
// at once; loading leaves that to the image reader, and every other
// generation gets its first to-spaces at its first collection.
#include <cstdlib>

#include "heap.h"
#include "messages.h"
#include "ml-state.h"

const int DfltRatios[MaxNumGens] = {20, 10, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0};

constexpr uint64_t MaxArenaSzB = 0x4000000;  // 64 MiB, for generations 2 and older

static void* AllocZeroed(size_t n, const char* what)
{
    void* p = calloc(1, n);
    if (p == nullptr) Die("unable to allocate %s", what);
    return p;
}

static uint64_t RoundToPages(uint64_t szB)
{
    return (szB + BibopPageSzB - 1) & ~(BibopPageSzB - 1);
}

// maxSizeB of generation g's arenas: 6 * allocSzB for generation 1, then
// 5/2 of the younger generation's, at most 64 MiB from generation 2 on.
// Computed in 64 bits: an allocation space of a GiB or more must not wrap.
static uint64_t MaxSizeFor(int g, uint64_t prev, uint64_t allocSzB)
{
    if (g == 1) return 6 * allocSzB;
    uint64_t v = prev * 5 / 2;
    return v < MaxArenaSzB ? v : MaxArenaSzB;
}

static GenDesc* NewGenDesc(HeapDesc* heap, int g, uint64_t maxSizeB)
{
    GenDesc* gen = static_cast<GenDesc*>(AllocZeroed(sizeof(GenDesc), "generation descriptor"));
    gen->heap = heap;
    gen->genNum = g;
    gen->ratio = DfltRatios[g - 1];
    for (int k = 0; k < NumArenas; k++) {
        ArenaDesc* a = static_cast<ArenaDesc*>(AllocZeroed(sizeof(ArenaDesc), "arena descriptor"));
        a->id = MakeAid(g, ArenaKindOf(k));
        a->maxSizeB = maxSizeB;
        gen->arena[k] = a;
    }
    return gen;
}

static void LinkGenerations(HeapDesc* heap)
{
    for (int g = 0; g < heap->numGens; g++)
        for (int k = 0; k < NumArenas; k++) {
            bool oldest = (g + 1 == heap->numGens);
            heap->gen[g]->arena[k]->nextGen = oldest ? heap->gen[g]->arena[k] : heap->gen[g + 1]->arena[k];
        }
}

static BigObjDesc* NewFreeListSentinel()
{
    BigObjDesc* s = static_cast<BigObjDesc*>(AllocZeroed(sizeof(BigObjDesc), "big-object descriptor"));
    s->state = BOFree;
    s->prev = s->next = s;
    return s;
}

static void InitFirstGeneration(HeapDesc* heap)
{
    GenDesc* gen1 = GenOf(heap, 1);
    for (int k = 0; k < NumArenas; k++) gen1->arena[k]->tospSizeB = RoundToPages(2 * heap->allocSzB);
    if (!NewGeneration(gen1)) Die("unable to allocate initial first generation space\n");
    for (int k = 0; k < NumArenas; k++) gen1->arena[k]->oldTop = gen1->arena[k]->tospBase;
}

void InitHeap(MLState* msp, bool isBoot, HeapParams* params)
{
    if (params->allocSzB == 0) params->allocSzB = DfltAllocSzB;
    if (params->numGens < 0) params->numGens = DfltNumGens;
    if (params->cacheGen < 0) params->cacheGen = DfltCacheGen;

    MEM_InitMemory();
    MemObj* allocObj = MEM_AllocMemObj(params->allocSzB);
    if (allocObj == nullptr) Die("unable to allocate memory object for allocation spaces");
    BIBOP = InitBibop();

    HeapDesc* heap = static_cast<HeapDesc*>(AllocZeroed(sizeof(HeapDesc), "heap descriptor"));
    uint64_t maxSizeB = 0;
    for (int g = 1; g <= MaxNumGens; g++) {
        maxSizeB = MaxSizeFor(g, maxSizeB, params->allocSzB);
        heap->gen[g - 1] = NewGenDesc(heap, g, maxSizeB);
    }
    heap->numGens = params->numGens;
    heap->cacheGen = params->cacheGen;
    LinkGenerations(heap);
    heap->freeBigObjs = NewFreeListSentinel();
    heap->allocObj = allocObj;
    heap->allocBase = allocObj->base;
    heap->allocSzB = params->allocSzB;
    MarkRegion(BIBOP, allocObj->base, allocObj->sizeB, AidNew);
    ResetGCStats(heap);

    if (isBoot) InitFirstGeneration(heap);

    msp->heap = heap;
    msp->allocPtr = heap->allocBase;
    msp->limitPtr = AllocLimit(heap);
}

static void FreeBigObjects(HeapDesc* heap)
{
    for (int g = 0; g < MaxNumGens; g++)
        for (BigObjDesc *d = heap->gen[g]->bigObjs, *next; d != nullptr; d = next) {
            next = d->next;
            free(d);
        }
    BigObjDesc* sentinel = heap->freeBigObjs;
    for (BigObjDesc *d = sentinel->next, *next; d != sentinel; d = next) {
        next = d->next;
        free(d);
    }
    free(sentinel);
    for (BigObjRegion *r = heap->bigRegions, *next; r != nullptr; r = next) {
        next = r->next;
        MEM_FreeMemObj(r->memObj);
        free(r);
    }
}

// Releases everything the heap owns: descriptors, card maps, big-object
// records, memory objects and the page map.
void FreeHeap(HeapDesc* heap)
{
    FreeBigObjects(heap);
    for (int g = 0; g < MaxNumGens; g++) {
        GenDesc* gen = heap->gen[g];
        for (int k = 0; k < NumArenas; k++) free(gen->arena[k]);
        MEM_FreeMemObj(gen->toObj);
        MEM_FreeMemObj(gen->fromObj);
        MEM_FreeMemObj(gen->cacheObj);
        free(gen->dirty);
        free(gen);
    }
    MEM_FreeMemObj(heap->allocObj);
    free(heap);
    FreeBibop(BIBOP);
    BIBOP = nullptr;
}
