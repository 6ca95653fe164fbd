// Room tests that runtime code makes before it allocates.
#include "gc.h"
#include "heap-alloc.h"

bool NeedGC(MLState* msp, uint64_t nbytes)
{
    return reinterpret_cast<char*>(msp->allocPtr) + nbytes >= reinterpret_cast<char*>(AllocLimit(msp->heap));
}

// The test for a large object is the one ML_AllocRaw applies to an object
// of nbytes of data (descriptor included), so a caller that collects as
// told is never collected under by ML_AllocRaw.
int StringArenaNeedsGC(MLState* msp, uint64_t nbytes)
{
    if (nbytes <= SmallObjMaxWords * WordSzB) return NeedGC(msp, nbytes) ? 1 : 0;
    HeapDesc* heap = msp->heap;
    ArenaDesc* a = GenOf(heap, 1)->arena[StringIndex];
    uint64_t bytes = ObjBytes((nbytes + WordSzB - 1) / WordSzB);
    if (Gen1HasRoom(heap, a, bytes)) return 0;
    a->reqSizeB = bytes;
    return 2;
}
