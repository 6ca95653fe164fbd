// gcCounterReset and gcCounterRead: the collector's counters since the
// last reset.
#include "gc.h"
#include "heap-alloc.h"
#include "heap.h"
#include "ml-state.h"
#include "talvo-runt.h"

// true: collect every generation in use first; otherwise only what a
// level-0 collection does.  The counters restart after that collection.
MLValue _ml_RunT_gc_counter_reset(MLState* msp, MLValue arg)
{
    InvokeGC(msp, arg == MLTrue ? msp->heap->numGens : 0);
    ResetGCStats(msp->heap);
    return MLUnit;
}

// (bytes per word, words allocated, 0, words allocated directly in
// generation 1, words copied into generation 1, collection counts).  The
// counts are [] before the first minor collection, else [minor, major of
// generation 1, ..., major of generation k] for the longest run of leading
// generations with a major collection.  At most 21 words at the
// allocation pointer.
MLValue _ml_RunT_gc_counter_read(MLState* msp, MLValue arg)
{
    GCStats stats;
    GetGCStats(msp, &stats);

    MLValue counts = MLNil;
    if (stats.minorGCs != 0) {
        int k = 0;
        while (k < msp->heap->numGens && stats.majorGCs[k] != 0)
            k++;
        for (int g = k; g > 0; g--) {
            Word* cell = AllocSmall(msp, DescPair, 2);
            cell[0] = INT_CtoML(stats.majorGCs[g - 1]);
            cell[1] = counts;
            counts = PtrToML(cell);
        }
        Word* cell = AllocSmall(msp, DescPair, 2);
        cell[0] = INT_CtoML(stats.minorGCs);
        cell[1] = counts;
        counts = PtrToML(cell);
    }

    Word* t = AllocSmall(msp, MakeDesc(6, TagRecord), 6);
    t[0] = INT_CtoML(stats.wordBytes);
    t[1] = INT_CtoML(int64_t(stats.allocWords));
    t[2] = INT_CtoML(0);
    t[3] = INT_CtoML(int64_t(stats.alloc1stWords));
    t[4] = INT_CtoML(int64_t(stats.copiedWords[0]));
    t[5] = counts;
    return PtrToML(t);
}
