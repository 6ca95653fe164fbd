// The end of a blast collection: the heap is repaired from the repair
// records when every copy has one, and the collection is completed as a
// real collection of generations 1..maxCollectedGen otherwise.
//
// Repair leaves every object where it was and as it was.  Completion
// forwards every root, the cards of the older generations and the copies,
// like a major collection that promotes nothing; big objects are neither
// marked nor freed, but they age with the arena objects of their
// generation, which all become old.
#include "addr-tbl.h"
#include "blast-gc.h"
#include "c-globals.h"
#include "gc-scan.h"
#include "ml-globals.h"

namespace {

// ---- repair ----

void RepairObjects(ArenaDesc* a, bool pairs)
{
    for (Word* r = a->repairList; r < a->tospTop; r += 2) {
        Word* obj = PtrOf(r[0]);
        if (!pairs) obj[-1] = PtrOf(obj[0])[-1];
        obj[0] = r[1];
    }
}

// The arena goes back to its old to-space; the from-space fields then
// describe the blast to-space, for FreeGeneration to release.
void RestoreArena(ArenaDesc* a, Word* savedTop)
{
    if (a->frspSizeB == 0) return;
    Word* base = a->tospBase;
    uint64_t szB = a->tospSizeB;
    Word* next = a->nextw;
    a->tospBase = a->frspBase;
    a->tospSizeB = a->frspSizeB;
    a->nextw = a->sweepNextw = a->frspTop;
    a->tospTop = savedTop;
    a->frspBase = base;
    a->frspSizeB = szB;
    a->frspTop = next;
}

void Repair(HeapDesc* heap, int c)
{
    for (int g = 1; g <= c; g++) {
        GenDesc* gen = GenOf(heap, g);
        for (int k = 0; k < NumArenas; k++) RepairObjects(gen->arena[k], k == PairIndex);
    }
    for (int g = 1; g <= c; g++) {
        GenDesc* gen = GenOf(heap, g);
        for (int k = 0; k < NumArenas; k++) RestoreArena(gen->arena[k], BlastGCS.savedTop[g - 1][k]);
        MemObj* m = gen->toObj;
        gen->toObj = gen->fromObj;
        gen->fromObj = m;
        FreeGeneration(heap, g - 1);
    }
}

// ---- completion ----

// The generation a word refers to; MaxNumGens + 1 when none.
int GenOfWord(MLValue w)
{
    if (!IsBoxed(w)) return MaxNumGens + 1;
    AidT id = AddrToAid(w);
    if (id == AidUnmapped) return MaxNumGens + 1;
    if (AidKind(id) == BigObjKind) return AddrToBigObjDesc(w)->gen;
    return AidGen(id);
}

void ForwardRoots(MLState* msp, AidT maxId)
{
    HeapDesc* heap = msp->heap;
    auto forward = [heap, maxId](MLValue* r) { BlastGC_ForwardWord(heap, r, maxId); };
    for (int i = 0; i < NumCRoots; i++) forward(CRoots[i]);
    ForEachRootRegister(msp, forward);
}

// The cards of older generation j that may reference a collected one.
void ScanOlderCards(HeapDesc* heap, int j, int c, AidT maxId)
{
    ScanCards(GenOf(heap, j), c, [heap, maxId](Word* p) {
        BlastGC_ForwardWord(heap, p, maxId);
        return GenOfWord(*p);
    });
}

// Card map of collected generation g >= 2, from its array to-space.
void RebuildCards(GenDesc* gen, int g)
{
    ArenaDesc* a = gen->arena[ArrayIndex];
    DirtyVector* dv = gen->dirty;
    if (!ArenaHasTosp(a) || dv == nullptr) return;
    for (uint64_t i = 0; i < dv->numCards; i++) {
        Word* p = a->tospBase + i * CardWords;
        if (p >= a->nextw) break;
        Word* end = p + CardWords < a->nextw ? p + CardWords : a->nextw;
        int t = g;
        for (; p < end && t > 1; p++) {
            int r = GenOfWord(*p);
            if (r < t) t = r;
        }
        dv->cards[i] = t < g ? uint8_t(t) : CardClean;
    }
}

// No code object was marked, so none is freed: each one of a collected
// generation is kept, and ages as a major collection ages those it keeps.
void AgeBigObjects(GenDesc* gen, bool oldestGen)
{
    for (BigObjDesc* d = gen->bigObjs; d != nullptr; d = d->next) d->state = KeptBigObjState(oldestGen);
}

void Complete(MLState* msp, int c)
{
    HeapDesc* heap = msp->heap;
    BlastGCS.finishGC = 1;
    AidT maxId = MaxAidOf(c);
    for (int g = 1; g <= c; g++)
        if (ArenaHasTosp(GenOf(heap, g)->arena[ArrayIndex])) NewDirtyVector(GenOf(heap, g));
    ForwardRoots(msp, maxId);
    for (int j = c + 1; j <= heap->numGens; j++) ScanOlderCards(heap, j, c, maxId);
    BlastGC_SweepToSpace(heap, maxId);
    for (int g = 2; g <= c; g++) RebuildCards(GenOf(heap, g), g);
    for (int g = 1; g <= c; g++) {
        FreeGeneration(heap, g - 1);
        for (ArenaDesc* a : GenOf(heap, g)->arena) MarkCollectedOld(a, g == heap->numGens);
        AgeBigObjects(GenOf(heap, g), g == heap->numGens);
    }
}

}  // namespace

void BlastGC_FinishUp(MLState* msp, BlastReport* report)
{
    if (report->repairHeap) Repair(msp->heap, report->maxCollectedGen);
    else Complete(msp, report->maxCollectedGen);
    FreeExportTbl(report->exportTbl);
    FreeAddrTbl(report->embObjTbl, true);
    BlastGCS.ExportTbl = nullptr;
    BlastGCS.EmbObjTbl = nullptr;
}
