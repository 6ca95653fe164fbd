// Objects that the runtime makes directly in generation 1.
//
// Between collections the sweep pointer of generation 1's record, pair and
// array arenas equals nextw.  An object made here is put below it, so the
// next minor collection does not scan it: the callers make sure that no
// word of it points into the allocation space (it holds raw data or
// tagged values, or a collection has just emptied the allocation space).
#include "heap-alloc.h"

#include "gc-internal.h"
#include "gc.h"
#include "messages.h"

static void Collect(MLState* msp, int level, MLValue* root1, MLValue* root2)
{
    if (root1 == nullptr) InvokeGC(msp, level);
    else if (root2 == nullptr) InvokeGCWithRoots(msp, level, root1, nullptr);
    else InvokeGCWithRoots(msp, level, root1, root2, nullptr);
}

// reqSizeB tells the major collection to size each arena's next to-space
// for what is asked of it; a retry asks for one word more, since the room
// test is strict.
void MakeGen1Room(MLState* msp, const uint64_t bytes[NumArenas], Gen1Collect how, MLValue* root1,
                  MLValue* root2)
{
    HeapDesc* heap = msp->heap;
    ArenaDesc** gen1 = GenOf(heap, 1)->arena;
    auto lacking = [&]() -> int {
        for (int k = 0; k < NumArenas; k++)
            if (bytes[k] != 0 && !Gen1HasRoom(heap, gen1[k], bytes[k])) return k;
        return -1;
    };
    int k = lacking();
    if (k < 0 && how == Gen1Collect::WhenFull) return;
    // Every arena that is asked for gets its request, not only those that
    // lack room now: the major collection re-sizes all of generation 1, and
    // an arena with room before it may come out of it with little more than
    // allocSzB free.
    for (int i = 0; i < NumArenas; i++) gen1[i]->reqSizeB += bytes[i];
    int level = k < 0 ? 0 : 1;
    Collect(msp, level, root1, root2);
    while ((k = lacking()) >= 0) {
        if (level >= heap->numGens)
            Die("unable to find %llu bytes in generation 1", (unsigned long long)bytes[k]);
        level = level < 1 ? 1 : level + 1;
        gen1[k]->reqSizeB += WordSzB;
        Collect(msp, level, root1, root2);
    }
    for (int i = 0; i < NumArenas; i++)
        if (bytes[i] != 0) gen1[i]->reqSizeB = 0;
}

// What the flip gives generation 1 when it maps no more than it must:
// each arena's young part and what the allocation space may promote, and
// the object with an allocation space free after it.
bool Gen1CanHold(MLState* msp, int index, uint64_t bytes)
{
    HeapDesc* heap = msp->heap;
    GenDesc* gen1 = GenOf(heap, 1);
    if (Gen1HasRoom(heap, gen1->arena[index], bytes)) return true;
    uint64_t total = 0;
    for (int k = 0; k < NumArenas; k++) {
        const ArenaDesc* a = gen1->arena[k];
        uint64_t young = ArenaHasTosp(a) ? ByteDiff(a->nextw, a->oldTop) : 0;
        uint64_t asked = k == index ? bytes + heap->allocSzB : 0;
        total += RoundToPages(young + heap->allocSzB + asked);
    }
    if (gen1->cacheObj != nullptr && gen1->cacheObj->sizeB >= total) return true;
    return MEM_CanMap(total);
}

Word* AllocInGen1(MLState* msp, int index, Descriptor d, size_t n, Gen1Collect how,
                  MLValue* root1, MLValue* root2)
{
    HeapDesc* heap = msp->heap;
    ArenaDesc* a = GenOf(heap, 1)->arena[index];
    uint64_t bytes = ObjBytes(n);
    uint64_t need[NumArenas] = {};
    need[index] = bytes;
    MakeGen1Room(msp, need, how, root1, root2);
    // Also clears what StringArenaNeedsGC asked for when no collection ran.
    a->reqSizeB = 0;
    Word* p = a->nextw;
    p[0] = d;
    a->nextw = p + n + 1;
    if (index != StringIndex) a->sweepNextw = a->nextw;
    heap->numAlloc1st += bytes;
    return p + 1;
}

Word* AllocObj(MLState* msp, int index, Descriptor d, size_t n, MLValue* root)
{
    if (n <= SmallObjMaxWords) return AllocSmall(msp, d, n);
    return AllocInGen1(msp, index, d, n, Gen1Collect::WhenFull, root);
}
