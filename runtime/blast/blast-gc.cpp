// The blast collection proper: flipping generations on demand, forwarding
// with repair records, and sweeping the to-spaces until nothing is left to
// scan.  See blast-gc.h for what holds while it runs.
#include "blast-gc.h"

#include <cstdlib>

#include "addr-tbl.h"
#include "c-globals.h"
#include "gc-scan.h"
#include "messages.h"

BlastGCState BlastGCS;

// ---- flipping ----

// The new to-space of an arena holds all of its from-space (and in
// generation 1 an allocation space more, as a minor collection needs);
// the pair arena's two leading words of 1 come on top.
static uint64_t BlastTospSize(const HeapDesc* heap, int g, int k, const ArenaDesc* a)
{
    uint64_t szB = ByteDiff(a->nextw, a->tospBase);
    if (g == 1) szB += heap->allocSzB;
    if (k == PairIndex) szB += 2 * WordSzB;
    return RoundToPages(szB);
}

void BlastGC_Flip(HeapDesc* heap, int g)
{
    for (int i = BlastGCS.maxCollectedGen + 1; i <= g; i++) {
        GenDesc* gen = GenOf(heap, i);
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = gen->arena[k];
            // frspSizeB != 0 marks the arenas that were flipped.
            a->frspBase = a->frspTop = nullptr;
            a->frspSizeB = 0;
            if (!ArenaHasTosp(a)) continue;
            BlastGCS.savedTop[i - 1][k] = a->tospTop;
            a->frspBase = a->tospBase;
            a->frspSizeB = a->tospSizeB;
            a->frspTop = a->nextw;
            a->tospSizeB = BlastTospSize(heap, i, k, a);
        }
        gen->fromObj = gen->toObj;
        if (!NewGeneration(gen)) Die("unable to allocate to-space for generation %d\n", i);
        for (ArenaDesc* a : gen->arena) a->repairList = a->tospTop;
    }
    if (g > BlastGCS.maxCollectedGen) BlastGCS.maxCollectedGen = g;
}

// ---- forwarding ----

namespace {

// Makes room for a copy of n words (descriptor included) and, while the
// heap can still be repaired, for its repair record.
[[gnu::always_inline]] inline Word* ReserveCopy(ArenaDesc* a, size_t n)
{
    if (BlastGCS.repairHeap && a->nextw + n + 2 > a->repairList) BlastGCS.repairHeap = 0;
    if (a->nextw + n > a->tospTop) Die("blast to-space of arena %#x overflows", a->id);
    return a->nextw;
}

[[gnu::always_inline]] inline void PushRepair(ArenaDesc* a, Word* obj, Word first)
{
    if (!BlastGCS.repairHeap) return;
    // The records grow down from the to-space's top: their lines too are
    // asked for ahead.
    __builtin_prefetch(a->repairList - CopyPrefetchWords, 1);
    a->repairList -= 2;
    a->repairList[0] = PtrToML(obj);
    a->repairList[1] = first;
}

[[gnu::always_inline]] inline Word* CopyWithRepair(ArenaDesc* a, Word* obj, Descriptor d, size_t n)
{
    ReserveCopy(a, n + 1);
    Word first = obj[0];
    Word* copy = CopyObjAt(a->nextw, obj, d, n);
    PushRepair(a, obj, first);
    return copy;
}

[[gnu::always_inline]] inline Word* ForwardPair(ArenaDesc* a, Word* obj)
{
    if (IsForwardedPair(obj)) return ForwardedPairCopy(obj);
    ReserveCopy(a, 2);
    Word* p = CopyPairAt(a->nextw, obj);
    PushRepair(a, obj, obj[0]);
    MarkPairForwarded(obj, p);
    return p;
}

// The copy of obj, an object of arena a of a flipped generation, by the
// page kind.  Weak pointers are copied like any other special object: the
// blast holds their targets.  A special object of no kind stops the blast
// as a bad tag of its arena: BlastIn would refuse the blast.
[[gnu::always_inline]] inline Word* ForwardInArena(ArenaDesc* a, int kind, Word* obj)
{
    if (kind == PairKind) return ForwardPair(a, obj);
    Descriptor d = obj[-1];
    return ByObjShape(
        d,
        [=](auto k, size_t n) __attribute__((always_inline)) {
            if (k != ArenaIndexOf(kind)) DieBadObject(ArenaKindName(kind), obj, d, DieForm::Word);
            return CopyWithRepair(a, obj, d, n);
        },
        [=](uint64_t len) __attribute__((always_inline)) {
            if (kind != ArrayKind || !IsSpecialKind(len)) DieBadObject(ArenaKindName(kind), obj, d, DieForm::Word);
            return CopyWithRepair(a, obj, d, 1);
        },
        [=]() __attribute__((always_inline)) { return PtrOf(obj[0]); },
        [=](uint32_t) __attribute__((always_inline)) -> Word* {
            DieBadObject(ArenaKindName(kind), obj, d, DieForm::Word);
        });
}

}  // namespace

Word* BlastGC_ForwardObj(HeapDesc* heap, Word* obj, AidT id)
{
    int t = AidGen(id);
    if (!BlastGCS.finishGC && t > BlastGCS.maxCollectedGen) BlastGC_Flip(heap, t);
    int kind = AidKind(id);
    if (!IsArenaKind(kind))
        Die("BlastGC_ForwardObj: unknown object class %d @ %#llx", kind, (unsigned long long)PtrToML(obj));
    return ForwardInArena(GenOf(heap, t)->arena[ArenaIndexOf(kind)], kind, obj);
}

// Code objects are not copied; the embedded-object table records that the
// graph reaches one.
BigObjDesc* BlastGC_ForwardBigObj(HeapDesc* heap, Word* addr, AidT)
{
    BigObjDesc* d = AddrToBigObjDesc(PtrToML(addr));
    if (BlastGCS.finishGC) return d;
    if (d->gen > BlastGCS.maxCollectedGen) BlastGC_Flip(heap, d->gen);
    Word key = PtrToML(d->obj);
    EmbObjEntry* e = static_cast<EmbObjEntry*>(AddrTblLookup(BlastGCS.EmbObjTbl, key));
    if (e == nullptr) {
        e = static_cast<EmbObjEntry*>(malloc(sizeof(EmbObjEntry)));
        if (e == nullptr) Die("unable to allocate embedded-object entry");
        *e = {EmbObjNew, key, 0};
        AddrTblInsert(BlastGCS.EmbObjTbl, key, e);
    }
    e->kind = EmbObjCode;
    return d;
}

// ---- sweeping ----

bool BlastGC_ForwardWord(HeapDesc* heap, Word* p, AidT maxId)
{
    MLValue w = *p;
    if (!IsBoxed(w)) return true;
    AidT id = AddrToAid(w);
    if (id == AidUnmapped) return BlastGCS.finishGC || ExportCSymbol(BlastGCS.ExportTbl, w) != MLUnit;
    if (AidKind(id) == BigObjKind) BlastGC_ForwardBigObj(heap, PtrOf(w), id);
    else if (id <= maxId) *p = PtrToML(BlastGC_ForwardObj(heap, PtrOf(w), id));
    return true;
}

namespace {

// The sweep forwards the common words itself: a pointer into an arena of
// a generation already flipped, through the page of the last look-up, and
// a C address that the export table holds already, through a cache.
// Everything else (a generation to flip, a code object, a C address met
// for the first time) goes to BlastGC_ForwardWord; a flip changes the page
// map, so the page cursor starts afresh after it.
struct BlastSweep {
    HeapDesc* heap;
    AidT maxId;
    Bibop bibop = BIBOP;
    PageCursor pc;
    ExternCache cache;
    bool scanned = false;
    bool failed = false;
    // By page identifier >> 8, AidUnmapped's included: the arena of a
    // flipped generation whose objects the sweep copies itself, else null.
    ArenaDesc* fast[(AidUnmapped >> 8) + 1] = {};
    int fastGens = 0;

    BlastSweep(HeapDesc* h, AidT max) : heap(h), maxId(max) { Refresh(); }

    // After a flip: the page map and the flipped generations have changed.
    void Refresh()
    {
        pc = PageCursor();
        bibop = BIBOP;
        for (int g = fastGens + 1; g <= BlastGCS.maxCollectedGen; g++)
            for (ArenaDesc* a : GenOf(heap, g)->arena)
                if (a->id <= maxId) fast[a->id >> 8] = a;
        fastGens = BlastGCS.maxCollectedGen;
    }

    [[gnu::always_inline]] void Forward(Word* p)
    {
        MLValue w = *p;
        if (!IsBoxed(w)) return;
        AidT id = pc.Lookup(bibop, w);
        if (ArenaDesc* a = fast[id >> 8]) {
            *p = PtrToML(ForwardInArena(a, AidKind(id), PtrOf(w)));
            return;
        }
        if (id == AidUnmapped && !BlastGCS.finishGC && cache.Find(w) != 0) return;
        if (!BlastGC_ForwardWord(heap, p, maxId)) failed = true;
        else if (id == AidUnmapped && !BlastGCS.finishGC) cache.Put(w, ExportedCSymbol(BlastGCS.ExportTbl, w));
        Refresh();
    }

    void Sweep(ArenaDesc* a)
    {
        if (!ArenaHasTosp(a)) return;
        scanned |= SweepArena(a, [this](Word* p) __attribute__((always_inline)) { Forward(p); });
    }
};

}  // namespace

int BlastGC_SweepToSpace(HeapDesc* heap, AidT maxId)
{
    BlastSweep s(heap, maxId);
    for (;;) {
        s.scanned = false;
        // Forwarding may flip older generations: the bound is reread.
        for (int g = 1; g <= BlastGCS.maxCollectedGen; g++) {
            ArenaDesc** a = GenOf(heap, g)->arena;
            s.Sweep(a[RecordIndex]);
            s.Sweep(a[PairIndex]);
            s.Sweep(a[ArrayIndex]);
        }
        if (s.failed) return 0;
        if (!s.scanned) return 1;
    }
}

// ---- the collection ----

void BlastGC(BlastReport* report, MLState* msp, MLValue* root, int gen)
{
    HeapDesc* heap = msp->heap;
    BlastGCS.ExportTbl = NewExportTbl();
    BlastGCS.EmbObjTbl = MakeAddrTbl(3, 64);
    BlastGCS.repairHeap = 1;
    BlastGCS.finishGC = 0;
    BlastGCS.maxCollectedGen = 0;
    BlastGC_Flip(heap, gen);

    MLValue w = *root;
    AidT id = AddrToAid(w);
    if (AidKind(id) == BigObjKind) BlastGC_ForwardBigObj(heap, PtrOf(w), id);
    else if (id <= BlastMaxAid) *root = PtrToML(BlastGC_ForwardObj(heap, PtrOf(w), id));

    int ok = BlastGC_SweepToSpace(heap, BlastMaxAid);
    *report = {1 - ok, BlastGCS.repairHeap, BlastGCS.maxCollectedGen, BlastGCS.ExportTbl, BlastGCS.EmbObjTbl};
}
