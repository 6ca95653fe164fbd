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

// The arena that receives a copy of obj, an object of generation g's arena
// `index`: the arena itself, or for an old object (below oldTop) the same
// arena of the next older generation.
ArenaDesc* TargetArena(HeapDesc* heap, int g, int index, const Word* obj)
{
    ArenaDesc* a = GenOf(heap, g)->arena[index];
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

[[gnu::noinline]] Word* CopyWeak(HeapDesc* heap, AidT maxAid, ArenaDesc* to, Word* obj)
{
    MLValue w = obj[0];
    AidT id = IsBoxed(w) ? AddrToAid(w) : AidUnmapped;
    if (id > maxAid || IsForwarded(PtrOf(w), id)) return CopyObj(to, obj, 1);
    int kind = AidKind(id);
    if (kind == BigObjKind) Die("weak big object: weak pointer @ %p targets code at %p", (void*)obj, (void*)w);
    if (!IsArenaKind(kind)) return CopyObj(to, obj, 1);
    return ChainWeak(heap, to, obj);
}

// ---- faulting in ahead of the copies ----

// A fresh to-space would be faulted in one page at a time by the copies.
// Instead each arena of a freshly mapped to-space is made present ahead of
// them, a piece at a time: the first piece no larger than FaultInFirstB,
// each next one as large as all before it (so that large arenas get huge
// pages), and none beyond what the collection may copy into the arena (the
// young objects that it holds and those that it may receive), unless the
// copies pass it.  So a collection whose objects mostly die faults in
// little, and one whose objects survive faults in about what it copies.
// A to-space taken from the cache has most of its pages present already,
// and asking for them again costs more than the few faults it saves.
constexpr uint64_t FaultInFirstB = uint64_t(1) << 20;

struct FaultAhead {
    struct Arena {
        Word* top = nullptr;    // pages below are present
        Word* cap = nullptr;    // base + what the collection may copy into it
    };
    Arena arena[(AidUnmapped >> 8) + 1];  // by arena id >> 8

    // Arenas that are not started are never faulted in ahead.
    void Start(ArenaDesc* a, uint64_t mayCopyB)
    {
        Arena& f = arena[a->id >> 8];
        f.top = a->nextw;
        f.cap = a->nextw + (mayCopyB < ArenaFreeB(a) ? mayCopyB : ArenaFreeB(a)) / WordSzB;
    }

    [[gnu::noinline]] void Extend(ArenaDesc* a, size_t words)
    {
        Arena& f = arena[a->id >> 8];
        if (f.cap == nullptr) {  // not started: never asked again
            f.top = a->tospTop;
            return;
        }
        uint64_t done = ByteDiff(f.top, a->tospBase);
        Word* want = f.top + (done > FaultInFirstB ? done : FaultInFirstB) / WordSzB;
        if (want > f.cap) want = f.cap;
        if (want < a->nextw + words) want = a->nextw + words + FaultInFirstB / WordSzB;
        if (want > a->tospTop) want = a->tospTop;
        if (want <= f.top) return;
        MEM_FaultIn(f.top, ByteDiff(want, f.top));
        f.top = want;
    }

    // Before a copy of `words` words (descriptor included) to a.
    [[gnu::always_inline]] void Before(ArenaDesc* a, size_t words)
    {
        if (a->nextw + words > arena[a->id >> 8].top) Extend(a, words);
    }
};

// The forwarding of an object of a record, pair, string or array arena
// (kind), whose copy goes to `to`.  The descriptor is read once.
[[gnu::always_inline]] inline Word* ForwardInArena(HeapDesc* heap, AidT maxAid, Word* obj, int kind, ArenaDesc* to,
                                                   FaultAhead* fa)
{
    if (kind == PairKind) {
        if (IsForwardedPair(obj)) return ForwardedPairCopy(obj);
        if (fa != nullptr) fa->Before(to, 2);
        Word* p = CopyPairAt(to->nextw, obj);
        MarkPairForwarded(obj, p);
        return p;
    }
    Descriptor d = obj[-1];
    return ByObjShape(
        d,
        [=](auto k, size_t n) __attribute__((always_inline)) {
            if (k != ArenaIndexOf(kind)) DieBadObject(ArenaKindName(kind), obj, d);
            if (fa != nullptr) fa->Before(to, n + 1);
            return CopyObjAt(to->nextw, obj, d, n);
        },
        [=](uint64_t len) __attribute__((always_inline)) {
            if (kind != ArrayKind) DieBadObject(ArenaKindName(kind), obj, d);
            if (fa != nullptr) fa->Before(to, 2);
            switch (len) {
            case SpecialPlain0:
            case SpecialPlain1:
            case SpecialNulledWeak: return CopyObjAt(to->nextw, obj, d, 1);
            case SpecialWeak: return CopyWeak(heap, maxAid, to, obj);
            default: DieBadSpecial(obj, d);
            }
        },
        [=]() __attribute__((always_inline)) { return PtrOf(obj[0]); },
        [=](uint32_t) __attribute__((always_inline)) -> Word* { DieBadObject(ArenaKindName(kind), obj, d); });
}

}  // namespace

Word* MajorGC_ForwardObj(HeapDesc* heap, AidT maxAid, Word* obj, AidT id)
{
    int kind = AidKind(id);
    if (IsArenaKind(kind))
        return ForwardInArena(heap, maxAid, obj, kind, TargetArena(heap, AidGen(id), ArenaIndexOf(kind), obj), nullptr);
    if (kind != BigObjKind) Die("unknown object class %d @ %p", kind, (void*)obj);
    MarkBigObj(AddrToBigObjDesc(PtrToML(obj)), AidGen(maxAid));
    return obj;
}

namespace {

// Where the copies of one collected arena go: young objects to the
// generation's own arena, old ones (below oldTop) to the next older
// generation's.  Looked up by page identifier, in place of the walk
// through the heap records that TargetArena makes.
struct Route {
    const Word* oldTop;
    ArenaDesc* young;
    ArenaDesc* old;
};

struct Major {
    HeapDesc* heap;
    int maxGen;
    AidT maxAid;
    Route route[(MaxNumGens + 1) << 4];  // by page identifier >> 8: generation, kind
    FaultAhead fault;

    // Flip has given generations 1..maxGen new to-spaces; the same arena
    // of the next older generation receives the old objects of the oldest
    // collected one.
    Major(HeapDesc* h, int maxGen) : heap(h), maxGen(maxGen), maxAid(MaxAidOf(maxGen))
    {
        for (int g = 1; g <= maxGen; g++)
            for (int k = 0; k < NumArenas; k++) {
                ArenaDesc* a = GenOf(h, g)->arena[k];
                route[a->id >> 8] = {a->oldTop, a, a->nextGen};
                uint64_t young = a->frspBase == nullptr ? 0 : ByteDiff(a->frspTop, a->oldTop);
                uint64_t promoted = g == 1 ? 0 : OldPartB(GenOf(h, g - 1)->arena[k]);
                if (ToSpaceIsFresh(GenOf(h, g))) fault.Start(a, young + promoted);
            }
    }

    // The old objects of a collected arena, which it promotes.
    static uint64_t OldPartB(const ArenaDesc* a)
    {
        return a->frspBase == nullptr || a->oldTop < a->frspBase ? 0 : ByteDiff(a->oldTop, a->frspBase);
    }

    // The copy of obj, on a page of identifier id <= maxAid.
    [[gnu::always_inline]] Word* ForwardObj(Word* obj, AidT id)
    {
        int kind = AidKind(id);
        if (!IsArenaKind(kind)) return MajorGC_ForwardObj(heap, maxAid, obj, id);
        const Route& r = route[id >> 8];
        return ForwardInArena(heap, maxAid, obj, kind, obj < r.oldTop ? r.old : r.young, &fault);
    }

    // The page of the last pointer a sweep looked up, with its identifier
    // and, for a collected arena, its route.
    struct Cursor {
        PageCursor pc;
        Route r = {};
    };

    // Forwards the word at p when it points into a collected arena, and
    // marks a collected big object that it points to.  The sweep passes
    // the page map and maxAid in registers, and its cursor, so that a
    // pointer to the page of the one before costs no loads for its
    // identifier and route.
    [[gnu::always_inline]] void Forward(Word* p, Bibop bibop, AidT max, Cursor& c)
    {
        MLValue w = *p;
        if (!IsBoxed(w)) return;
        AidT id = c.pc.id;
        if (c.pc.Move(bibop, w)) {
            id = c.pc.id;
            if (id <= max && IsArenaKind(AidKind(id))) c.r = route[id >> 8];
        }
        if (id > max) return;
        Word* obj = PtrOf(w);
        int kind = AidKind(id);
        if (!IsArenaKind(kind)) *p = PtrToML(MajorGC_ForwardObj(heap, max, obj, id));
        else *p = PtrToML(ForwardInArena(heap, max, obj, kind, obj < c.r.oldTop ? c.r.old : c.r.young, &fault));
    }
    void Forward(Word* p)
    {
        Cursor c;
        Forward(p, BIBOP, maxAid, c);
    }

    // Forward, returning the generation the word refers to afterwards, or
    // MaxNumGens + 1 when none.
    int ForwardGen(Word* p)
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
        Word* to = ForwardObj(PtrOf(w), id);
        *p = PtrToML(to);
        return AidGen(AddrToAid(PtrToML(to)));
    }

    // ---- cards of the generations not collected ----

    void ScanOlderCards(int g)
    {
        ScanCards(GenOf(heap, g), maxGen, [this](Word* p) { return ForwardGen(p); });
    }

    // ---- sweep ----

    bool SweepPlain(ArenaDesc* a)
    {
        const Bibop bibop = BIBOP;
        const AidT max = maxAid;
        Cursor c;
        return SweepArena(a, [this, bibop, max, &c](Word* p) __attribute__((always_inline)) {
            Forward(p, bibop, max, c);
        });
    }

    // Array arenas are scanned card by card, so that each card ends up
    // naming the youngest generation its words now reference.
    bool SweepArray(ArenaDesc* a, int g)
    {
        DirtyVector* dv = GenOf(heap, g)->dirty;
        if (dv == nullptr) return SweepPlain(a);
        Word* p = a->sweepNextw;
        if (p == a->nextw) return false;
        while (p < a->nextw) {
            uint64_t c = ByteDiff(p, dv->baseAddr) >> CardShift;
            Word* cardEnd = dv->baseAddr + (c + 1) * CardWords;
            int t = dv->cards[c];
            for (; p < cardEnd && p < a->nextw; p++) {
                int r = ForwardGen(p);
                if (r < t) t = r;
            }
            if (t < g && t < dv->cards[c]) dv->cards[c] = uint8_t(t);
        }
        a->sweepNextw = p;
        return true;
    }

    // The collected generations, and the one that receives their
    // promotions.
    void Sweep()
    {
        int last = maxGen < heap->numGens ? maxGen + 1 : maxGen;
        SweepUntilDone([this, last] {
            bool more = false;
            for (int g = 1; g <= last; g++) {
                ArenaDesc** a = GenOf(heap, g)->arena;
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
        uint8_t keptState = KeptBigObjState(g == numGens);
        uint8_t promotedState = (g < maxGen && g + 1 < numGens) ? BOOld : BOYoung;
        GenDesc* gen = GenOf(heap, g);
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
                d->next = GenOf(heap, dest)->bigObjs;
                GenOf(heap, dest)->bigObjs = d;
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
            for (ArenaDesc* a : GenOf(heap, g)->arena) MarkCollectedOld(a, g == heap->numGens);
    }

    // A to-space above its maximum size is cut back to whole pages; the
    // pages it gives up are unmarked, so no address there is taken for a
    // heap object.  The memory object keeps its size.
    void Shrink()
    {
        for (int g = 1; g <= maxGen; g++)
            for (int k = 0; k < NumArenas; k++) {
                ArenaDesc* a = GenOf(heap, g)->arena[k];
                if (a->tospSizeB <= a->maxSizeB) continue;
                uint64_t younger = g == 1 ? heap->allocSzB : GenOf(heap, g - 1)->arena[k]->tospSizeB;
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
    for (int g = heap->numGens; g >= 1; g--) SayDebug("%d.", GenOf(heap, g)->numGCs);
    SayDebug("%d:  ", heap->numMinorGCs);
}

}  // namespace

void MajorGC(MLState* msp, MLValue** roots, int level)
{
    HeapDesc* heap = msp->heap;
    StartGCTimer(msp->vproc);
    int maxGen = Flip(heap, level);
    Major m(heap, maxGen);
    int numGens = heap->numGens;

    Word* promotedFrom[NumArenas] = {};
    if (maxGen < numGens)
        for (int k = 0; k < NumArenas; k++) promotedFrom[k] = GenOf(heap, maxGen + 1)->arena[k]->nextw;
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
            heap->numCopied[maxGen][k] += ByteDiff(GenOf(heap, maxGen + 1)->arena[k]->nextw, promotedFrom[k]);
    for (int g = 1; g <= maxGen; g++)
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = GenOf(heap, g)->arena[k];
            if (ArenaHasTosp(a)) heap->numCopied[g - 1][k] += ByteDiff(a->nextw, a->tospBase);
        }

    int64_t ms;
    StopGCTimer(msp->vproc, GCMessages ? &ms : nullptr);
    if (GCMessages) SayDebug(" (%d ms)\n", int(ms));
    if (!UnlimitedHeap) m.Shrink();
}
