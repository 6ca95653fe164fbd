// The image writer.  After two collections every live object lies in the
// generations; the writer then replaces, in place, every word of the
// pointer-holding arenas that addresses a C object by an external word,
// writes the sections, and (for a heap image) puts the addresses back.
// From the replacement to the repair nothing else runs, so no collection
// ever sees an external word.
//
// Unregistered C addresses become unit in the image.  The writer keeps
// each such slot with its address, so that the repair restores it too: a
// heap image export leaves the running heap as it found it.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bigobj.h"
#include "c-globals.h"
#include "gc-internal.h"
#include "gc.h"
#include "heap-image.h"
#include "heap-io.h"
#include "heap.h"
#include "image-format.h"
#include "messages.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "runtime-globals.h"
#include "writer.h"

namespace {

struct LostSlot {
    Word* slot;
    Word addr;
};

struct ExportState {
    ExportTable* tbl;
    std::vector<LostSlot> lost;   // slots whose unregistered address became unit
};

constexpr int PointerArenas[] = {RecordIndex, PairIndex, ArrayIndex};

bool IsCAddress(Word w) { return IsBoxed(w) && AddrToAid(w) == AidUnmapped; }

Word ExportWord(ExportState* st, Word w)
{
    return IsCAddress(w) ? ExportCSymbol(st->tbl, w) : w;
}

void ExportArena(ExportState* st, ArenaDesc* a, ExternCache* cache)
{
    const Bibop bibop = BIBOP;
    for (Word* p = a->tospBase; p < a->nextw; p++) {
        Word w = *p;
        if (!IsBoxed(w) || LookupAid(bibop, w) != AidUnmapped)
            continue;
        Word x = cache->Find(w);
        if (x == 0) cache->Put(w, x = ExportCSymbol(st->tbl, w));
        if (x == MLUnit)
            st->lost.push_back({p, w});
        *p = x;
        a->needsRepair = true;
    }
}

void ExportHeapWords(ExportState* st, HeapDesc* heap)
{
    ExternCache cache;
    for (int g = 0; g < heap->numGens; g++)
        for (int k : PointerArenas)
            if (ArenaHasTosp(heap->gen[g]->arena[k]))
                ExportArena(st, heap->gen[g]->arena[k], &cache);
}

// Puts back every C address that the export replaced.
void RepairHeap(ExportState* st, HeapDesc* heap)
{
    for (int g = 0; g < heap->numGens; g++)
        for (int k : PointerArenas) {
            ArenaDesc* a = heap->gen[g]->arena[k];
            if (!a->needsRepair)
                continue;
            for (Word* p = a->tospBase; p < a->nextw; p++)
                if (IsExternal(*p))
                    *p = AddrOfCSymbol(st->tbl, *p);
            a->needsRepair = false;
        }
    for (const LostSlot& l : st->lost)
        *l.slot = l.addr;
}

HeapHeader MakeHeapHeader(ExportState* st, HeapDesc* heap)
{
    HeapHeader h;
    memset(&h, 0, sizeof h);
    h.numVProcs = 1;
    h.numGens = uint32_t(heap->numGens);
    h.numArenas = NumArenas;
    h.numBOKinds = 1;
    h.numBORegions = uint32_t(heap->numBORegions);
    h.cacheGen = uint32_t(heap->cacheGen);
    h.allocSzB = heap->allocSzB;
    h.pervStruct = ExportWord(st, _PervStruct.word);
    h.runTimeCompUnit = ExportWord(st, RunTimeCompUnit);
    return h;
}

VProcHeader MakeVProcHeader(ExportState* st, MLState* msp)
{
    VProcHeader v;
    v.sigHandler = ExportWord(st, _MLSignalHandler.word);
    v.argReg = ExportWord(st, msp->argReg);
    v.contReg = ExportWord(st, msp->contReg);
    v.closureReg = ExportWord(st, msp->closureReg);
    v.pc = ExportWord(st, msp->pc);
    v.exnPtr = ExportWord(st, msp->exnPtr);
    v.varPtr = ExportWord(st, msp->varPtr);
    for (int i = 0; i < NumCalleeSaves; i++)
        v.calleeSave[i] = ExportWord(st, msp->calleeSave[i]);
    return v;
}

bool WriteRegionInfo(Writer* wr, HeapDesc* heap)
{
    for (BigObjRegion* r = heap->bigRegions; r != nullptr; r = r->next) {
        BigObjRegionInfo info = {PtrToML(r->memObj->base), r->memObj->sizeB};
        WR_Write(wr, &info, sizeof info);
    }
    return !WR_Error(wr);
}

// The arena table for data that starts at the first page boundary after it;
// the table itself starts at offset t.
std::vector<GenImageInfo> MakeArenaTable(HeapDesc* heap, uint64_t t)
{
    uint64_t pageSzB = uint64_t(getpagesize());
    std::vector<GenImageInfo> tbl(size_t(heap->numGens));
    memset(tbl.data(), 0, tbl.size() * sizeof(GenImageInfo));
    uint64_t offset = RoundUp(t + tbl.size() * sizeof(GenImageInfo), pageSzB);
    for (int g = 0; g < heap->numGens; g++) {
        GenDesc* gen = heap->gen[g];
        GenImageInfo& gi = tbl[size_t(g)];
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = gen->arena[k];
            ArenaInfo& ai = gi.arena[k];
            ai.gen = uint32_t(g);
            ai.arena = uint32_t(k);
            ai.offset = offset;
            if (ArenaHasTosp(a)) {
                ai.baseAddr = PtrToML(a->tospBase);
                ai.sizeB = uint64_t(reinterpret_cast<char*>(a->nextw) - reinterpret_cast<char*>(a->tospBase));
            }
            ai.roundedSzB = RoundUp(ai.sizeB, pageSzB);
            offset += ai.roundedSzB;
        }
        gi.bigObjs.gen = uint32_t(g);
        gi.bigObjs.offset = offset;
        for (BigObjDesc* d = gen->bigObjs; d != nullptr; d = d->next) {
            gi.bigObjs.numBigObjs++;
            gi.bigObjs.numBOPages += uint32_t(RoundUp(d->sizeB, BigObjPageSzB) / BigObjPageSzB);
        }
        offset += sizeof(BigObjHeader) * gi.bigObjs.numBigObjs + BigObjPageSzB * gi.bigObjs.numBOPages;
    }
    return tbl;
}

// Each object's bytes, then zeros to the end of its last page: the tail is
// not part of the object, and the image should not depend on what a freed
// object left there.
bool WriteBigObjects(Writer* wr, GenDesc* gen)
{
    for (BigObjDesc* d = gen->bigObjs; d != nullptr; d = d->next) {
        BigObjHeader h = {d->gen, d->objKind, PtrToML(d->obj), d->sizeB};
        WR_Write(wr, &h, sizeof h);
    }
    static const uint8_t zeros[BigObjPageSzB] = {};
    for (BigObjDesc* d = gen->bigObjs; d != nullptr; d = d->next) {
        WR_Write(wr, d->obj, d->sizeB);
        WR_Write(wr, zeros, RoundUp(d->sizeB, BigObjPageSzB) - d->sizeB);
    }
    return !WR_Error(wr);
}

bool WriteGeneration(Writer* wr, GenDesc* gen, const GenImageInfo& gi)
{
    int g = gen->genNum;
    for (int k = 0; k < NumArenas; k++) {
        const ArenaInfo& ai = gi.arena[k];
        if (GCMessages)
            SayDebug("write %d,%d: %d bytes [%#lx..%#lx) @ %#lx\n", g, k, int(ai.sizeB), ai.baseAddr,
                     ai.baseAddr + ai.sizeB, ai.offset);
        if (ai.sizeB == 0)
            continue;
        WR_Seek(wr, long(ai.offset));
        WR_Write(wr, PtrOf<void>(ai.baseAddr), ai.sizeB);
        if (WR_Error(wr))
            return false;
    }
    if (gi.bigObjs.numBigObjs == 0)
        return true;
    if (GCMessages)
        SayDebug("write %d,%d: %d big objects (%d pages) @ %#lx\n", g, 0, int(gi.bigObjs.numBigObjs),
                 int(gi.bigObjs.numBOPages), gi.bigObjs.offset);
    return WriteBigObjects(wr, gen);
}

// Steps 4 to 9 of the writer: true when every byte reached the stream.
bool WriteImage(Writer* wr, ExportState* st, MLState* msp, uint32_t kind)
{
    HeapDesc* heap = msp->heap;
    HeapHeader hh = MakeHeapHeader(st, heap);
    if (!HeapIO_WriteImageHeader(wr, kind))
        return false;
    WR_Write(wr, &hh, sizeof hh);
    if (WR_Error(wr))
        return false;
    VProcHeader vh = MakeVProcHeader(st, msp);
    if (HeapIO_WriteExterns(wr, st->tbl) < 0)
        return false;
    WR_Write(wr, &vh, sizeof vh);
    if (WR_Error(wr) || !WriteRegionInfo(wr, heap))
        return false;
    long t = WR_Tell(wr);
    if (t < 0)
        return false;
    std::vector<GenImageInfo> tbl = MakeArenaTable(heap, uint64_t(t));
    WR_Write(wr, tbl.data(), tbl.size() * sizeof(GenImageInfo));
    if (WR_Error(wr))
        return false;
    for (int g = 0; g < heap->numGens; g++)
        if (!WriteGeneration(wr, heap->gen[g], tbl[size_t(g)]))
            return false;
    return true;
}

}  // namespace

int ExportImage(MLState* msp, uint32_t kind, FILE* file)
{
    Writer* wr = WR_OpenFile(file);
    if (wr == nullptr)
        return 0;
    InvokeGC(msp, 0);
    InvokeGC(msp, MaxNumGens);
    int ok = HeapIO_WriteImage(msp, kind, wr, file);
    WR_Free(wr);
    return ok;
}

int HeapIO_WriteImage(MLState* msp, uint32_t kind, Writer* wr, FILE* file)
{
    ExportState st = {NewExportTbl(), {}};
    ExportHeapWords(&st, msp->heap);
    bool ok = WriteImage(wr, &st, msp, kind);
    // A buffered byte that never reaches the file is a failed export too.
    if (ok && (fflush(file) != 0 || ferror(file)))
        ok = false;
    if (kind == KindHeapImage)
        RepairHeap(&st, msp->heap);
    FreeExportTbl(st.tbl);
    return ok ? 1 : 0;
}

int ExportHeapImage(MLState* msp, FILE* file) { return ExportImage(msp, KindHeapImage, file); }

int ExportFnImage(MLState* msp, MLValue f, FILE* file)
{
    msp->argReg = f;
    msp->contReg = msp->closureReg = msp->linkReg = MLUnit;
    msp->exnPtr = msp->varPtr = MLUnit;
    for (MLValue& r : msp->calleeSave)
        r = MLUnit;
    return ExportImage(msp, KindFnImage, file);
}
