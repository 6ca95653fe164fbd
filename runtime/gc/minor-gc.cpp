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

// Generation 1's allocation pointers live in the copier while the
// collection runs, so that the copy and scan loops keep them in registers
// instead of loading and storing them through the arena descriptors; Store
// writes them back.  The allocation space is kept as an integer base and
// size for the one-comparison test of IsNew.
struct MinorCopier {
    HeapDesc* heap;
    Word allocBase;
    uint64_t allocWords;        // allocSzB / 4, rounded up: see IsNew
    Word* next[NumArenas];

    explicit MinorCopier(HeapDesc* h) : heap(h), allocBase(PtrToML(h->allocBase)), allocWords((h->allocSzB + 3) >> 2)
    {
        for (int k = 0; k < NumArenas; k++) next[k] = GenOf(h, 1)->arena[k]->nextw;
    }
    void Store() const
    {
        for (int k = 0; k < NumArenas; k++) GenOf(heap, 1)->arena[k]->nextw = next[k];
    }

    // w is a pointer into the allocation space (InAllocSpace): rotating
    // w - allocBase right by two moves its two low bits to the top, so a
    // word that is not a pointer fails the one unsigned comparison too.
    bool IsNew(MLValue w) const
    {
        uint64_t x = w - allocBase;
        return ((x >> 2) | (x << 62)) < allocWords;
    }

    [[gnu::always_inline]] Word* Copy(int k, Word* obj, Descriptor d, size_t n)
    {
        return CopyObjAt(next[k], obj, d, n);
    }

    // A pair of the allocation space has a descriptor, which takes the
    // forward pointer.
    [[gnu::always_inline]] Word* CopyPair(Word* obj)
    {
        Word* p = CopyPairAt(next[PairIndex], obj);
        SetForward(obj, p);
        return p;
    }

    // A weak pointer whose target is still in the allocation space and not
    // yet copied is chained; the sweep updates one whose target was copied.
    [[gnu::always_inline]] Word* CopyWeak(Word* obj, Descriptor d)
    {
        MLValue w = obj[0];
        if (!IsBoxed(w) || AddrToAid(w) != AidNew || ObjDesc(w) == DescForward) return Copy(ArrayIndex, obj, d, 1);
        Word* p = ChainWeakAt(heap, next[ArrayIndex], obj);
        next[ArrayIndex] = p + 1;
        return p;
    }

    // The allocation space holds no nulled weak pointer: only a collection
    // makes one.
    [[gnu::always_inline]] Word* CopySpecial(Word* obj, Descriptor d, uint64_t len)
    {
        switch (len) {
        case SpecialPlain0:
        case SpecialPlain1:
            return Copy(ArrayIndex, obj, d, 1);
        case SpecialWeak:
            return CopyWeak(obj, d);
        default:
            DieBadSpecial(obj, d);
        }
    }

    // The descriptor is decoded once; pairs, the commonest objects, are
    // tested for first.  Every object goes to the arena of its tag.
    [[gnu::always_inline]] Word* Forward(Word* obj)
    {
        Descriptor d = obj[-1];
        if (__builtin_expect(d == DescPair, 1)) return CopyPair(obj);
        return ByObjShape(
            d, [this, obj, d](auto k, size_t n) __attribute__((always_inline)) { return Copy(k, obj, d, n); },
            [this, obj, d](uint64_t len) __attribute__((always_inline)) { return CopySpecial(obj, d, len); },
            [obj]() __attribute__((always_inline)) { return PtrOf(obj[0]); },
            [obj, d](uint32_t) __attribute__((always_inline)) -> Word* { DieBadObject("object", obj, d); });
    }

    [[gnu::always_inline]] void ForwardSlot(Word* slot)
    {
        MLValue w = *slot;
        if (IsNew(w)) *slot = PtrToML(Forward(PtrOf(w)));
    }

    // ---- the sweep ----

    // Scans arena k's copies from its sweep pointer until the scan catches
    // up with the copying, which the scan itself drives.
    template <int k>
    [[gnu::always_inline]] bool SweepArena(ArenaDesc* a)
    {
        Word* p = a->sweepNextw;
        if (p == next[k]) return false;
        // A copy whose address is never taken, so that the compiler keeps
        // the allocation pointers in registers for the whole loop.
        MinorCopier c = *this;
        for (; p < c.next[k]; p++) c.ForwardSlot(p);
        *this = c;
        a->sweepNextw = p;
        return true;
    }

    // The string arena holds no pointers and is never swept.
    [[gnu::always_inline]] void Sweep()
    {
        ArenaDesc** a = GenOf(heap, 1)->arena;
        SweepUntilDone([this, a] {
            bool more = SweepArena<RecordIndex>(a[RecordIndex]);
            more |= SweepArena<PairIndex>(a[PairIndex]);
            more |= SweepArena<ArrayIndex>(a[ArrayIndex]);
            return more;
        });
    }
};

}  // namespace

Word* MinorGC_ForwardObj(GenDesc* gen1, Word* obj)
{
    MinorCopier c(gen1->heap);
    Word* copy = c.Forward(obj);
    c.Store();
    return copy;
}

namespace {

// ---- the store list ----

void LowerCard(HeapDesc* heap, Word* slot, AidT slotId, int t)
{
    int src = AidGen(slotId);
    DirtyVector* dv = GenOf(heap, src)->dirty;
    if (AidKind(slotId) != ArrayKind || dv == nullptr)
        Die("store into %p, which lies in no array arena (page id %#x)", (void*)slot, slotId);
    uint64_t c = ByteDiff(slot, dv->baseAddr) >> CardShift;
    if (c >= dv->numCards) Die("store into %p beyond the card map of generation %d", (void*)slot, src);
    if (t < dv->cards[c]) dv->cards[c] = uint8_t(t);
}

[[gnu::always_inline]] inline void ScanStoreList(MLState* msp, MinorCopier& c)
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
            *slot = PtrToML(c.Forward(PtrOf(w)));
            t = 1;
        } else {
            t = AidGen(wId);
        }
        if (t < src) LowerCard(heap, slot, slotId, t);
    }
    msp->storePtr = MLNil;
}

}  // namespace

void MinorGC(MLState* msp, MLValue** roots)
{
    HeapDesc* heap = msp->heap;
    GenDesc* gen1 = GenOf(heap, 1);
    heap->numAlloc += ByteDiff(msp->allocPtr, heap->allocBase);
    Word* before[NumArenas];
    for (int k = 0; k < NumArenas; k++) before[k] = gen1->arena[k]->nextw;

    MinorCopier c(heap);
    for (MLValue** r = roots; *r != nullptr; r++) c.ForwardSlot(*r);
    if (msp->storePtr != MLNil) ScanStoreList(msp, c);
    c.Sweep();
    c.Store();
    heap->numMinorGCs++;
    if (heap->weakList != nullptr) ScanWeakPtrs(heap);

    for (int k = 0; k < NumArenas; k++) heap->numCopied[0][k] += ByteDiff(gen1->arena[k]->nextw, before[k]);
}
