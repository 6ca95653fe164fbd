// Entry points of the collector.
//
// A collection may move every object of the spaces it collects.  It updates
// the ML state's registers, the variables registered in CRoots, and the
// extra roots given to InvokeGCWithRoots; every other heap address held by C
// code is invalid afterwards.  After a collection the allocation space is
// empty and the limit pointer lies AllocSlopSzB below its end.
//
// runtime/gc holds the collections: these entry points, the minor and the
// major collection, the flip that chooses the generations collected, weak
// pointers, the store list and the card maps, and the statistics.  What
// the collections share with the blast collection and the image writer is
// in gc-internal.h and gc-scan.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ml-base.h"

struct MLState;

// Minor collection, then a major one of at least `level` generations
// (level 0: only when generation 1 lacks room; negative: never).
void InvokeGC(MLState* msp, int level);
// As InvokeGC; the arguments after level are MLValue* ending with nullptr.
void InvokeGCWithRoots(MLState* msp, int level, ...);

// Whether allocPtr + nbytes reaches the limit AllocSlopSzB before the end
// of the allocation space.
bool NeedGC(MLState* msp, uint64_t nbytes);
// The collection a caller must run before ML_AllocRaw of nbytes:
// 0 none, 1 InvokeGCWithRoots at level 0, 2 at level 1.
int StringArenaNeedsGC(MLState* msp, uint64_t nbytes);
