// gcControl: collector settings and collections, by key.  The argument is
// a list of (key, int ref) pairs, acted on from the head.  A collection
// may move the rest of the list, so the walk keeps it as a root and goes
// on from where the collection left it.
#include <algorithm>
#include <cstring>

#include "gc.h"
#include "heap.h"
#include "ml-state.h"
#include "runtime-globals.h"
#include "talvo-runt.h"

namespace {

bool KeyIs(MLValue key, const char* name)
{
    size_t n = strlen(name);
    return size_t(SeqLen(key)) == n && memcmp(StringChars(key), name, n) == 0;
}

// Generations from index n (0 for generation 1) up to the old cache level
// give their cached memory object back; n becomes the cache level.
int SetVMCache(HeapDesc* heap, int32_t n)
{
    n = std::clamp(n, int32_t(0), int32_t(MaxNumGens));
    int previous = heap->cacheGen;
    for (int i = n; i < previous; i++) {
        GenDesc* gen = heap->gen[i];
        if (gen->cacheObj != nullptr) {
            MEM_FreeMemObj(gen->cacheObj);
            gen->cacheObj = nullptr;
        }
    }
    heap->cacheGen = n;
    return previous;
}

}  // namespace

MLValue _ml_RunT_gc_ctl(MLState* msp, MLValue arg)
{
    HeapDesc* heap = msp->heap;
    MLValue rest = arg;
    while (rest != MLNil) {
        MLValue pair = RecSel(rest, 0);
        rest = RecSel(rest, 1);
        MLValue key = RecSel(pair, 0);
        Word* cell = PtrOf(RecSel(pair, 1));
        int32_t value = int32_t(INT_MLtoC(cell[0]));

        if (KeyIs(key, "NumGens")) {
            cell[0] = INT_CtoML(heap->numGens);
        } else if (KeyIs(key, "NurserySize")) {
            cell[0] = INT_CtoML(int64_t(heap->allocSzB));
        } else if (KeyIs(key, "SetVMCache")) {
            cell[0] = INT_CtoML(SetVMCache(heap, value));
        } else if (KeyIs(key, "DoGC")) {
            int level = value < 0 ? 0 : std::min(value, heap->numGens);
            InvokeGCWithRoots(msp, level, &rest, nullptr);
        } else if (KeyIs(key, "AllGC")) {
            InvokeGCWithRoots(msp, heap->numGens, &rest, nullptr);
        } else if (KeyIs(key, "Messages")) {
            GCMessages = value >= 1 ? 1 : 0;
        } else if (KeyIs(key, "LimitHeap")) {
            UnlimitedHeap = value >= 1 ? 0 : 1;
        } else if (KeyIs(key, "SigThreshold")) {
            msp->vproc->gcSigThreshold = value < 0 ? 0 : value;
        }
    }
    return MLUnit;
}
