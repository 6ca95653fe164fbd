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
        GenDesc* gen = heap->gen[i - 1];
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
Word* ReserveCopy(ArenaDesc* a, size_t n)
{
    if (BlastGCS.repairHeap && a->nextw + n + 2 > a->repairList) BlastGCS.repairHeap = 0;
    if (a->nextw + n > a->tospTop) Die("blast to-space of arena %#x overflows", a->id);
    return a->nextw;
}

void PushRepair(ArenaDesc* a, Word* obj, Word first)
{
    if (!BlastGCS.repairHeap) return;
    a->repairList -= 2;
    a->repairList[0] = PtrToML(obj);
    a->repairList[1] = first;
}

Word* CopyWithRepair(ArenaDesc* a, Word* obj, size_t n)
{
    ReserveCopy(a, n + 1);
    Word first = obj[0];
    Word* copy = CopyObj(a, obj, n);
    PushRepair(a, obj, first);
    return copy;
}

Word* ForwardPair(ArenaDesc* a, Word* obj)
{
    if (IsForwardedPair(obj)) return ForwardedPairCopy(obj);
    Word* p = ReserveCopy(a, 2);
    p[0] = obj[0];
    p[1] = obj[1];
    a->nextw = p + 2;
    PushRepair(a, obj, obj[0]);
    MarkPairForwarded(obj, p);
    return p;
}

Word* ForwardRecord(ArenaDesc* a, Word* obj)
{
    Descriptor d = obj[-1];
    switch (GetDescTag(d)) {
    case TagVectorHeader:
    case TagArrayHeader: return CopyWithRepair(a, obj, 2);
    case TagForward: return PtrOf(obj[0]);
    default: return CopyWithRepair(a, obj, GetDescLen(d));
    }
}

Word* ForwardString(ArenaDesc* a, Word* obj)
{
    Descriptor d = obj[-1];
    switch (GetDescTag(d)) {
    case TagRaw:
    case TagRaw64: return CopyWithRepair(a, obj, GetDescLen(d));
    case TagForward: return PtrOf(obj[0]);
    default:
        Die("bad string tag %d, obj = %#llx, desc = %#llx", int(GetDescTag(d)),
            (unsigned long long)PtrToML(obj), (unsigned long long)d);
    }
}

// Weak pointers are copied like any one-word special object: the blast
// holds their targets.
Word* ForwardArray(ArenaDesc* a, Word* obj)
{
    Descriptor d = obj[-1];
    switch (GetDescTag(d)) {
    case TagArrayData: return CopyWithRepair(a, obj, GetDescLen(d));
    case TagSpecial: return CopyWithRepair(a, obj, 1);
    case TagForward: return PtrOf(obj[0]);
    default:
        Die("bad array tag %d, obj = %#llx, desc = %#llx", int(GetDescTag(d)),
            (unsigned long long)PtrToML(obj), (unsigned long long)d);
    }
}

}  // namespace

Word* BlastGC_ForwardObj(HeapDesc* heap, Word* obj, AidT id)
{
    int t = AidGen(id);
    if (!BlastGCS.finishGC && t > BlastGCS.maxCollectedGen) BlastGC_Flip(heap, t);
    ArenaDesc** arena = heap->gen[t - 1]->arena;
    switch (AidKind(id)) {
    case RecordKind: return ForwardRecord(arena[RecordIndex], obj);
    case PairKind: return ForwardPair(arena[PairIndex], obj);
    case StringKind: return ForwardString(arena[StringIndex], obj);
    case ArrayKind: return ForwardArray(arena[ArrayIndex], obj);
    default:
        Die("BlastGC_ForwardObj: unknown object class %d @ %#llx", AidKind(id),
            (unsigned long long)PtrToML(obj));
    }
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

struct SweepResult {
    bool scanned = false;
    bool failed = false;
};

void SweepToSpace(HeapDesc* heap, ArenaDesc* a, AidT maxId, SweepResult& r)
{
    if (!ArenaHasTosp(a)) return;
    r.scanned |= SweepArena(a, [heap, maxId, &r](Word* p) {
        if (!BlastGC_ForwardWord(heap, p, maxId)) r.failed = true;
    });
}

}  // namespace

int BlastGC_SweepToSpace(HeapDesc* heap, AidT maxId)
{
    for (;;) {
        SweepResult r;
        // Forwarding may flip older generations: the bound is reread.
        for (int g = 1; g <= BlastGCS.maxCollectedGen; g++) {
            ArenaDesc** a = heap->gen[g - 1]->arena;
            SweepToSpace(heap, a[RecordIndex], maxId, r);
            SweepToSpace(heap, a[PairIndex], maxId, r);
            SweepToSpace(heap, a[ArrayIndex], maxId, r);
        }
        if (r.failed) return 0;
        if (!r.scanned) return 1;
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
