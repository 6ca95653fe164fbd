// Flip: decides how many generations a major collection takes and gives
// each of them new to-spaces, sized from the generation's history.
//
// A generation above the requested level is taken only when one of its
// arenas cannot hold what the next younger space may promote into it
// (prevOld).  A to-space holds at least what the collection may copy into
// it: its young part, what the younger space promotes, and what runtime
// code asked for (reqSizeB).
#include "gc-internal.h"
#include "messages.h"

namespace {

bool HasRoomFor(const GenDesc* gen, const uint64_t prevOld[NumArenas])
{
    for (int k = 0; k < NumArenas; k++) {
        const ArenaDesc* a = gen->arena[k];
        uint64_t free = ArenaHasTosp(a) ? ArenaFreeB(a) : 0;
        if (free < prevOld[k]) return false;
    }
    return true;
}

// Moves the arena's to-space to from-space and sets its next size; returns
// the minimum size and updates prevOld for the next older generation.
uint64_t SizeArena(ArenaDesc* a, int k, int ratio, int n, uint64_t& prevOld)
{
    uint64_t young = 0;
    bool had = ArenaHasTosp(a);
    if (had) {
        a->frspBase = a->tospBase;
        a->frspSizeB = a->tospSizeB;
        a->frspTop = a->nextw;
        young = ByteDiff(a->nextw, a->oldTop);
    } else {
        a->frspBase = a->frspTop = nullptr;
        a->frspSizeB = 0;
        if (a->reqSizeB == 0 && prevOld == 0) return 0;
    }
    uint64_t min = young + prevOld + a->reqSizeB + (k == PairIndex ? 2 * WordSzB : 0);
    uint64_t want = prevOld + a->reqSizeB + uint64_t(ratio) * (young / uint64_t(n));
    uint64_t size = want > min ? want : min;
    if (size > a->maxSizeB) size = a->maxSizeB > min ? a->maxSizeB : min;
    a->tospSizeB = RoundToPages(size);
    prevOld = had ? ByteDiff(a->oldTop, a->frspBase) : 0;
    return min;
}

void NewToSpaces(GenDesc* gen, const uint64_t minSz[NumArenas])
{
    if (NewGeneration(gen)) return;
    Error("unable to allocate to-space for generation %d; trying smaller size\n", gen->genNum);
    for (int k = 0; k < NumArenas; k++) gen->arena[k]->tospSizeB = RoundToPages(minSz[k]);
    if (!NewGeneration(gen)) Die("unable to allocate minimum size\n");
}

}  // namespace

int Flip(HeapDesc* heap, int level)
{
    uint64_t prevOld[NumArenas];
    for (uint64_t& p : prevOld) p = heap->allocSzB;
    int prevGC = heap->numMinorGCs;
    for (int g = 1; g <= heap->numGens; g++) {
        GenDesc* gen = GenOf(heap, g);
        if (g > level && HasRoomFor(gen, prevOld)) return g - 1;
        // Collections of the younger space since this one's last; at least
        // one has run, but a count restored from elsewhere must not divide
        // by zero.
        int n = prevGC - gen->lastPrevGC;
        if (n < 1) n = 1;
        uint64_t minSz[NumArenas];
        for (int k = 0; k < NumArenas; k++) minSz[k] = SizeArena(gen->arena[k], k, gen->ratio, n, prevOld[k]);
        gen->lastPrevGC = prevGC;
        gen->numGCs++;
        prevGC = gen->numGCs;
        gen->fromObj = gen->toObj;
        NewToSpaces(gen, minSz);
        if (ArenaHasTosp(gen->arena[ArrayIndex])) NewDirtyVector(gen);
    }
    return heap->numGens;
}
