// Resolution of the weak pointers chained by a collection.  A chained copy
// has its descriptor word = next chained copy's descriptor address | 1 and
// its data word = target | 1.  The targets lie in the spaces just
// collected, whose pages still carry their ids: a target that was copied
// carries a forward mark, any other has died.
#include "gc-internal.h"
#include "messages.h"

// The copy of weak pointer p's target w, or 0 when w has died.
static MLValue ForwardedTarget(const Word* p, Word* w)
{
    AidT id = AddrToAid(PtrToML(w));
    switch (AidKind(id)) {
    case 0:
    case RecordKind:
    case StringKind:
    case ArrayKind:
        return w[-1] == DescForward ? w[0] : 0;
    case PairKind:
        return IsForwardedPair(w) ? PtrToML(ForwardedPairCopy(w)) : 0;
    case BigObjKind:
        Die("weak big object: weak pointer @ %p targets code at %p", (void*)(p + 1), (void*)w);
    default:
        return 0;
    }
}

void ScanWeakPtrs(HeapDesc* heap)
{
    for (Word* p = heap->weakList; p != nullptr;) {
        Word* next = PtrOf(p[0] & ~uint64_t(1));
        MLValue target = ForwardedTarget(p, PtrOf(p[1] & ~uint64_t(1)));
        if (target != 0) {
            p[0] = DescWeak;
            p[1] = target;
        } else {
            p[0] = DescNulledWeak;
            p[1] = MLUnit;
        }
        p = next;
    }
    heap->weakList = nullptr;
}
