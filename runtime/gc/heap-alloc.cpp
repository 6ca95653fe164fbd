// Objects that the runtime makes directly in generation 1.
//
// Between collections the sweep pointer of generation 1's record, pair and
// array arenas equals nextw.  An object made here is put below it, so the
// next minor collection does not scan it: the callers make sure that no
// word of it points into the allocation space (it holds raw data or
// tagged values, or a collection has just emptied the allocation space).
#include "heap-alloc.h"

#include "gc.h"
#include "messages.h"

static void Collect(MLState* msp, int level, MLValue* root1, MLValue* root2)
{
    if (root1 == nullptr) InvokeGC(msp, level);
    else if (root2 == nullptr) InvokeGCWithRoots(msp, level, root1, nullptr);
    else InvokeGCWithRoots(msp, level, root1, root2, nullptr);
}

// Collects until the arena has room for `bytes`.  reqSizeB tells the major
// collection to size the arena's next to-space for the object; a retry
// asks for one word more, since the room test is strict.
static void MakeRoom(MLState* msp, ArenaDesc* a, uint64_t bytes, Gen1Collect how,
                     MLValue* root1, MLValue* root2)
{
    HeapDesc* heap = msp->heap;
    bool room = Gen1HasRoom(heap, a, bytes);
    if (room && how == Gen1Collect::WhenFull) return;
    a->reqSizeB += bytes;
    int level = room ? 0 : 1;
    Collect(msp, level, root1, root2);
    while (!Gen1HasRoom(heap, a, bytes)) {
        if (level >= heap->numGens)
            Die("unable to find %llu bytes in generation 1", (unsigned long long)bytes);
        level = level < 1 ? 1 : level + 1;
        a->reqSizeB += WordSzB;
        Collect(msp, level, root1, root2);
    }
}

Word* AllocInGen1(MLState* msp, int index, Descriptor d, size_t n, Gen1Collect how,
                  MLValue* root1, MLValue* root2)
{
    HeapDesc* heap = msp->heap;
    ArenaDesc* a = heap->gen[0]->arena[index];
    uint64_t bytes = ObjBytes(n);
    MakeRoom(msp, a, bytes, how, root1, root2);
    // Also clears what StringArenaNeedsGC asked for, once it has been used.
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
