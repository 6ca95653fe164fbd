// Code objects: big objects that never move, in generation
// min(numGens, 2).  No collection runs; big-object space grows instead.
#include <algorithm>
#include <cstring>

#include "bigobj.h"
#include "ml-alloc.h"
#include "ml-state.h"

MLValue ML_AllocCode(MLState* msp, const void* src, size_t len)
{
    HeapDesc* heap = msp->heap;
    int g = std::min(heap->numGens, 2);
    BigObjDesc* d = BO_Alloc(heap, g, len);
    GenDesc* gen = GenOf(heap, g);
    d->next = gen->bigObjs;
    gen->bigObjs = d;
    d->objKind = BOCode;
    memcpy(d->obj, src, len);
    return PtrToML(d->obj);
}
