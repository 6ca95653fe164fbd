// The minor collection: copies everything live in the allocation space
// into generation 1 (Cheney, breadth first; the scan pointers are the
// arenas' sweepNextw) and empties the store list.
//
// Assumes: each of generation 1's arenas has at least allocSzB free (the
// entry points, the allocation functions and Flip keep it so); between
// collections sweepNextw = nextw in generation 1's record, pair and array
// arenas.  Afterwards nothing outside the allocation space points into it,
// and every card of an older generation whose slots were stored into names
// the youngest generation they now reference.
#include "gc-scan.h"
#include "messages.h"

namespace {

// ---- copying ----

Word* CopyPair(ArenaDesc* pairs, Word* obj)
{
    Word* p = pairs->nextw;
    p[0] = obj[0];
    p[1] = obj[1];
    pairs->nextw = p + 2;
    obj[-1] = DescForward;
    obj[0] = PtrToML(p);
    return p;
}

// A weak pointer whose target is still in the allocation space and not yet
// copied is chained; the sweep updates one whose target was copied.
Word* CopyWeak(HeapDesc* heap, ArenaDesc* arrays, Word* obj)
{
    MLValue w = obj[0];
    if (!IsBoxed(w) || AddrToAid(w) != AidNew || ObjDesc(w) == DescForward) return CopyObj(arrays, obj, 1);
    return ChainWeak(heap, arrays, obj);
}

Word* CopySpecial(HeapDesc* heap, ArenaDesc* arrays, Word* obj, Descriptor d)
{
    switch (GetDescLen(d)) {
    case SpecialPlain0:
    case SpecialPlain1:
        return CopyObj(arrays, obj, 1);
    case SpecialWeak:
        return CopyWeak(heap, arrays, obj);
    default:
        Die("strange/unexpected special object @ %p; desc = %p\n", (void*)obj, (void*)d);
    }
}

}  // namespace

Word* MinorGC_ForwardObj(GenDesc* gen1, Word* obj)
{
    Descriptor d = obj[-1];
    ArenaDesc** a = gen1->arena;
    switch (GetDescTag(d)) {
    case TagRecord:
        if (GetDescLen(d) == 2) return CopyPair(a[PairIndex], obj);
        return CopyObj(a[RecordIndex], obj, GetDescLen(d));
    case TagVectorHeader:
    case TagArrayHeader:
        return CopyObj(a[RecordIndex], obj, 2);
    case TagArrayData:
        return CopyObj(a[ArrayIndex], obj, GetDescLen(d));
    case TagRaw:
    case TagRaw64:
        return CopyObj(a[StringIndex], obj, GetDescLen(d));
    case TagSpecial:
        return CopySpecial(gen1->heap, a[ArrayIndex], obj, d);
    case TagForward:
        return PtrOf(obj[0]);
    default:
        Die("bad object tag %d, obj = %p, desc = %p", int(GetDescTag(d)), (void*)obj, (void*)d);
    }
}

namespace {

inline void ForwardIfNew(HeapDesc* heap, Word* slot)
{
    MLValue w = *slot;
    if (InAllocSpace(heap, w)) *slot = PtrToML(MinorGC_ForwardObj(heap->gen[0], PtrOf(w)));
}

// ---- the store list ----

void LowerCard(HeapDesc* heap, Word* slot, AidT slotId, int t)
{
    int src = AidGen(slotId);
    DirtyVector* dv = heap->gen[src - 1]->dirty;
    if (AidKind(slotId) != ArrayKind || dv == nullptr)
        Die("store into %p, which lies in no array arena (page id %#x)", (void*)slot, slotId);
    uint64_t c = ByteDiff(slot, dv->baseAddr) >> CardShift;
    if (c >= dv->numCards) Die("store into %p beyond the card map of generation %d", (void*)slot, src);
    if (t < dv->cards[c]) dv->cards[c] = uint8_t(t);
}

void ScanStoreList(MLState* msp)
{
    HeapDesc* heap = msp->heap;
    for (MLValue cell = msp->storePtr; cell != MLNil; cell = PtrOf(cell)[1]) {
        Word* slot = PtrOf(PtrOf(cell)[0]);
        MLValue w = *slot;
        if (!IsBoxed(w)) continue;
        AidT slotId = AddrToAid(PtrToML(slot));
        if (slotId == AidNew || slotId == AidUnmapped) continue;
        int src = AidGen(slotId);
        AidT wId = AddrToAid(w);
        int t;
        if (AidKind(wId) == BigObjKind) {
            if (AidGen(wId) >= src) continue;
            t = AddrToBigObjDesc(w)->gen;
        } else if (wId <= MaxAidOf(0)) {
            *slot = PtrToML(MinorGC_ForwardObj(heap->gen[0], PtrOf(w)));
            t = 1;
        } else {
            t = AidGen(wId);
        }
        if (t < src) LowerCard(heap, slot, slotId, t);
    }
    msp->storePtr = MLNil;
}

// ---- the sweep ----

bool SweepGen1Arena(HeapDesc* heap, ArenaDesc* a)
{
    return SweepArena(a, [heap](Word* p, Word* top) {
        for (; p < top; p++) ForwardIfNew(heap, p);
    });
}

// The string arena holds no pointers and is never swept.
void Sweep(HeapDesc* heap)
{
    ArenaDesc** a = heap->gen[0]->arena;
    SweepUntilDone([heap, a] {
        bool more = SweepGen1Arena(heap, a[RecordIndex]);
        more |= SweepGen1Arena(heap, a[PairIndex]);
        more |= SweepGen1Arena(heap, a[ArrayIndex]);
        return more;
    });
}

}  // namespace

void MinorGC(MLState* msp, MLValue** roots)
{
    HeapDesc* heap = msp->heap;
    GenDesc* gen1 = heap->gen[0];
    heap->numAlloc += ByteDiff(msp->allocPtr, heap->allocBase);
    Word* before[NumArenas];
    for (int k = 0; k < NumArenas; k++) before[k] = gen1->arena[k]->nextw;

    for (MLValue** r = roots; *r != nullptr; r++) ForwardIfNew(heap, *r);
    if (msp->storePtr != MLNil) ScanStoreList(msp);
    Sweep(heap);
    heap->numMinorGCs++;
    if (heap->weakList != nullptr) ScanWeakPtrs(heap);

    for (int k = 0; k < NumArenas; k++) heap->numCopied[0][k] += ByteDiff(gen1->arena[k]->nextw, before[k]);
}
