// The major collection of generations 1..maxGen (maxGen from Flip).
//
// Assumes: the allocation space is empty (a minor collection has just
// run); every pointer from an older generation into a collected one lies
// in an array arena whose card names a collected generation; immutable
// objects point only to objects of their own generation or older.
//
// Phases: roots; cards of the older generations; sweep of the collected
// generations and of the one that receives their promotions; weak
// pointers; release of the from-spaces and of the dead big objects; old
// marks; statistics; shrinking of oversized to-spaces.
//
// Afterwards everything in a collected generation's to-space is old (below
// oldTop), except in the oldest generation, where nothing is; every card
// names the youngest generation that its words reference, or is clean.
#include "bigobj.h"
#include "gc-scan.h"
#include "messages.h"
#include "runtime-globals.h"
#include "timers.h"

namespace {

// ---- forwarding ----

ArenaDesc* TargetArena(HeapDesc* heap, int g, int index, const Word* obj)
{
    ArenaDesc* a = heap->gen[g - 1]->arena[index];
    return obj < a->oldTop ? a->nextGen : a;
}

void MarkBigObj(BigObjDesc* d, int maxGen)
{
    if (d->gen > maxGen) return;
    if (d->state == BOYoung) d->state = BOYoungLive;
    else if (d->state == BOOld) d->state = BOOldLive;
}

bool IsForwarded(Word* w, AidT id)
{
    if (AidKind(id) == PairKind) return IsForwardedPair(w);
    return w[-1] == DescForward;
}

Word* CopyWeak(HeapDesc* heap, AidT maxAid, ArenaDesc* to, Word* obj)
{
    MLValue w = obj[0];
    AidT id = IsBoxed(w) ? AddrToAid(w) : AidUnmapped;
    if (id > maxAid || IsForwarded(PtrOf(w), id)) return CopyObj(to, obj, 1);
    int kind = AidKind(id);
    if (kind == BigObjKind) Die("weak big object: weak pointer @ %p targets code at %p", (void*)obj, (void*)w);
    if (kind < RecordKind || kind > ArrayKind) return CopyObj(to, obj, 1);
    return ChainWeak(heap, to, obj);
}

Word* ForwardRecordArena(HeapDesc* heap, Word* obj, int g)
{
    Descriptor d = obj[-1];
    switch (GetDescTag(d)) {
    case TagRecord: return CopyObj(TargetArena(heap, g, RecordIndex, obj), obj, GetDescLen(d));
    case TagVectorHeader:
    case TagArrayHeader: return CopyObj(TargetArena(heap, g, RecordIndex, obj), obj, 2);
    case TagForward: return PtrOf(obj[0]);
    default: Die("bad record tag %d, obj = %p, desc = %p", int(GetDescTag(d)), (void*)obj, (void*)d);
    }
}

Word* ForwardPair(HeapDesc* heap, Word* obj, int g)
{
    if (IsForwardedPair(obj)) return ForwardedPairCopy(obj);
    ArenaDesc* to = TargetArena(heap, g, PairIndex, obj);
    Word* p = to->nextw;
    p[0] = obj[0];
    p[1] = obj[1];
    to->nextw = p + 2;
    MarkPairForwarded(obj, p);
    return p;
}

Word* ForwardStringArena(HeapDesc* heap, Word* obj, int g)
{
    Descriptor d = obj[-1];
    switch (GetDescTag(d)) {
    case TagRaw:
    case TagRaw64: return CopyObj(TargetArena(heap, g, StringIndex, obj), obj, GetDescLen(d));
    case TagForward: return PtrOf(obj[0]);
    default: Die("bad string tag %d, obj = %p, desc = %p", int(GetDescTag(d)), (void*)obj, (void*)d);
    }
}

Word* ForwardArrayArena(HeapDesc* heap, AidT maxAid, Word* obj, int g)
{
    Descriptor d = obj[-1];
    ArenaDesc* to = TargetArena(heap, g, ArrayIndex, obj);
    switch (GetDescTag(d)) {
    case TagArrayData: return CopyObj(to, obj, GetDescLen(d));
    case TagSpecial:
        switch (GetDescLen(d)) {
        case SpecialPlain0:
        case SpecialPlain1:
        case SpecialNulledWeak: return CopyObj(to, obj, 1);
        case SpecialWeak: return CopyWeak(heap, maxAid, to, obj);
        default: Die("strange/unexpected special object @ %p; desc = %p\n", (void*)obj, (void*)d);
        }
    case TagForward: return PtrOf(obj[0]);
    default: Die("bad array tag %d, obj = %p, desc = %p", int(GetDescTag(d)), (void*)obj, (void*)d);
    }
}

}  // namespace

Word* MajorGC_ForwardObj(HeapDesc* heap, AidT maxAid, Word* obj, AidT id)
{
    int g = AidGen(id);
    switch (AidKind(id)) {
    case RecordKind: return ForwardRecordArena(heap, obj, g);
    case PairKind: return ForwardPair(heap, obj, g);
    case StringKind: return ForwardStringArena(heap, obj, g);
    case ArrayKind: return ForwardArrayArena(heap, maxAid, obj, g);
    case BigObjKind:
        MarkBigObj(AddrToBigObjDesc(PtrToML(obj)), AidGen(maxAid));
        return obj;
    default: Die("unknown object class %d @ %p", AidKind(id), (void*)obj);
    }
}

namespace {

struct Major {
    HeapDesc* heap;
    int maxGen;
    AidT maxAid;

    // Forwards the word at p when it points into a collected space; returns
    // the generation it refers to afterwards, or MaxNumGens + 1 when none.
    int Forward(Word* p)
    {
        MLValue w = *p;
        if (!IsBoxed(w)) return MaxNumGens + 1;
        AidT id = AddrToAid(w);
        if (id > maxAid) return id == AidUnmapped ? MaxNumGens + 1 : AidGen(id);
        if (AidKind(id) == BigObjKind) {
            BigObjDesc* d = AddrToBigObjDesc(w);
            MarkBigObj(d, maxGen);
            return d->gen;
        }
        Word* to = MajorGC_ForwardObj(heap, maxAid, PtrOf(w), id);
        *p = PtrToML(to);
        return AidGen(AddrToAid(PtrToML(to)));
    }

    // ---- cards of the generations not collected ----

    void ScanOlderCards(int g)
    {
        ScanCards(heap->gen[g - 1], maxGen, [this](Word* p) { return Forward(p); });
    }

    // ---- sweep ----

    bool SweepPlain(ArenaDesc* a)
    {
        return SweepArena(a, [this](Word* p, Word* top) {
            for (; p < top; p++) Forward(p);
        });
    }

    // Array arenas are scanned card by card, so that each card ends up
    // naming the youngest generation its words now reference.
    bool SweepArray(ArenaDesc* a, int g)
    {
        DirtyVector* dv = heap->gen[g - 1]->dirty;
        if (dv == nullptr) return SweepPlain(a);
        return SweepArena(a, [this, dv, g](Word* p, Word* top) {
            while (p < top) {
                uint64_t c = ByteDiff(p, dv->baseAddr) >> CardShift;
                Word* cardEnd = dv->baseAddr + (c + 1) * CardWords;
                Word* end = cardEnd < top ? cardEnd : top;
                int t = dv->cards[c];
                for (; p < end; p++) {
                    int r = Forward(p);
                    if (r < t) t = r;
                }
                if (t < g && t < dv->cards[c]) dv->cards[c] = uint8_t(t);
            }
        });
    }

    // The collected generations, and the one that receives their
    // promotions.
    void Sweep()
    {
        int last = maxGen < heap->numGens ? maxGen + 1 : maxGen;
        SweepUntilDone([this, last] {
            bool more = false;
            for (int g = 1; g <= last; g++) {
                ArenaDesc** a = heap->gen[g - 1]->arena;
                if (ArenaHasTosp(a[RecordIndex])) more |= SweepPlain(a[RecordIndex]);
                if (ArenaHasTosp(a[PairIndex])) more |= SweepPlain(a[PairIndex]);
                if (ArenaHasTosp(a[ArrayIndex])) more |= SweepArray(a[ArrayIndex], g);
            }
            return more;
        });
    }

    // ---- big objects ----

    void SettleBigObjects(int g)
    {
        int numGens = heap->numGens;
        int dest = g < numGens ? g + 1 : g;
        uint8_t keptState = g == numGens ? BOYoung : BOOld;
        uint8_t promotedState = (g < maxGen && g + 1 < numGens) ? BOOld : BOYoung;
        GenDesc* gen = heap->gen[g - 1];
        BigObjDesc* kept = nullptr;
        for (BigObjDesc *d = gen->bigObjs, *next; d != nullptr; d = next) {
            next = d->next;
            switch (d->state) {
            case BOYoung:
            case BOOld:
                BO_Free(heap, d);
                break;
            case BOYoungLive:
                d->state = keptState;
                d->next = kept;
                kept = d;
                break;
            case BOOldLive:
                d->state = promotedState;
                d->gen = uint8_t(dest);
                d->next = heap->gen[dest - 1]->bigObjs;
                heap->gen[dest - 1]->bigObjs = d;
                break;
            default:
                Die("strange bigobject state %d @ %p in generation %d\n", d->state, (void*)d, g);
            }
        }
        gen->bigObjs = kept;
    }

    void RecomputeMinGens()
    {
        for (BigObjRegion* r = heap->bigRegions; r != nullptr; r = r->next) {
            if (r->minGen > maxGen) continue;
            int minGen = MaxNumGens;
            for (int i = 0; i < r->nPages;) {
                BigObjDesc* d = r->objMap[i];
                if (d->state != BOFree && d->gen < minGen) minGen = d->gen;
                i += int((d->sizeB + BigObjPageSzB - 1) / BigObjPageSzB);
            }
            if (minGen == r->minGen) continue;
            r->minGen = minGen;
            MarkRegion(BIBOP, r->memObj->base, r->memObj->sizeB, BigObjAid(minGen));
            MarkRegion(BIBOP, r->memObj->base, BibopPageSzB, BigObjHeadAid(minGen));
        }
    }

    // ---- after the copy ----

    void SetOldMarks()
    {
        for (int g = 1; g <= maxGen; g++)
            for (ArenaDesc* a : heap->gen[g - 1]->arena) MarkCollectedOld(a, g == heap->numGens);
    }

    // A to-space above its maximum size is cut back to whole pages; the
    // pages it gives up are unmarked, so no address there is taken for a
    // heap object.  The memory object keeps its size.
    void Shrink()
    {
        for (int g = 1; g <= maxGen; g++)
            for (int k = 0; k < NumArenas; k++) {
                ArenaDesc* a = heap->gen[g - 1]->arena[k];
                if (a->tospSizeB <= a->maxSizeB) continue;
                uint64_t younger = g == 1 ? heap->allocSzB : heap->gen[g - 2]->arena[k]->tospSizeB;
                uint64_t need = younger + ByteDiff(a->nextw, a->tospBase) + a->reqSizeB;
                uint64_t size = need < a->maxSizeB ? RoundToPages(a->maxSizeB) : RoundToPages(need);
                if (size >= a->tospSizeB) continue;
                Word* start = a->tospTop - a->tospSizeB / WordSzB;
                Word* newTop = start + size / WordSzB;
                MarkRegion(BIBOP, newTop, ByteDiff(a->tospTop, newTop), AidUnmapped);
                a->tospSizeB = size;
                a->tospTop = newTop;
            }
    }
};

void TraceStart(HeapDesc* heap)
{
    SayDebug("GC #");
    for (int g = heap->numGens; g >= 1; g--) SayDebug("%d.", heap->gen[g - 1]->numGCs);
    SayDebug("%d:  ", heap->numMinorGCs);
}

}  // namespace

void MajorGC(MLState* msp, MLValue** roots, int level)
{
    HeapDesc* heap = msp->heap;
    StartGCTimer(msp->vproc);
    int maxGen = Flip(heap, level);
    Major m{heap, maxGen, MaxAidOf(maxGen)};
    int numGens = heap->numGens;

    Word* promotedFrom[NumArenas] = {};
    if (maxGen < numGens)
        for (int k = 0; k < NumArenas; k++) promotedFrom[k] = heap->gen[maxGen]->arena[k]->nextw;
    if (GCMessages) TraceStart(heap);

    for (MLValue** r = roots; *r != nullptr; r++) m.Forward(*r);
    for (int g = maxGen + 1; g <= numGens; g++) m.ScanOlderCards(g);
    m.Sweep();
    if (heap->weakList != nullptr) ScanWeakPtrs(heap);

    for (int g = maxGen; g >= 1; g--) {
        FreeGeneration(heap, g - 1);
        m.SettleBigObjects(g);
    }
    m.RecomputeMinGens();
    m.SetOldMarks();

    if (maxGen < numGens)
        for (int k = 0; k < NumArenas; k++)
            heap->numCopied[maxGen][k] += ByteDiff(heap->gen[maxGen]->arena[k]->nextw, promotedFrom[k]);
    for (int g = 1; g <= maxGen; g++)
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = heap->gen[g - 1]->arena[k];
            if (ArenaHasTosp(a)) heap->numCopied[g - 1][k] += ByteDiff(a->nextw, a->tospBase);
        }

    int64_t ms;
    StopGCTimer(msp->vproc, GCMessages ? &ms : nullptr);
    if (GCMessages) SayDebug(" (%d ms)\n", int(ms));
    if (!UnlimitedHeap) m.Shrink();
}
