// The image writer.  After two collections every live object lies in the
// generations.  The words of the pointer-holding arenas are read twice:
// once to enter every C address in the export table, in the order the
// writer first meets them (generation by generation, the record, pair and
// array arena, word by word), because the externs table comes before the
// data; and once to write them, each C address replaced on the way by its
// external word, through a buffer, while everything else is written from
// the arenas as it stands.  The heap itself is never changed, so a heap
// image export leaves it as it found it, successful or not.
//
// An unregistered C address becomes unit in the image, reported once for
// each word that holds it.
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

constexpr int PointerArenas[] = {RecordIndex, PairIndex, ArrayIndex};
// Words translated at a time on their way to the stream.
constexpr size_t WriteChunkWords = 131072;  // 1 MiB

uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

[[gnu::always_inline]] inline bool IsCAddress(Word w, Bibop bibop)
{
    return IsBoxed(w) && LookupAid(bibop, w) == AidUnmapped;
}

bool IsCAddress(Word w) { return IsCAddress(w, BIBOP); }

// The word as the image holds it.  The C addresses of the arenas are in
// the table already; an unregistered one becomes unit.
Word ExportWord(ExportTable* tbl, Word w)
{
    return IsCAddress(w) ? ExportCSymbol(tbl, w) : w;
}

// ---- the first reading: the externs ----

void EnterCAddresses(ExportTable* tbl, const ArenaDesc* a, ExternCache* cache)
{
    const Bibop bibop = BIBOP;
    for (const Word* p = a->tospBase; p < a->nextw; p++) {
        Word w = *p;
        if (IsCAddress(w, bibop) && cache->Find(w) == 0) cache->Put(w, ExportCSymbol(tbl, w));
    }
}

void EnterHeapCAddresses(ExportTable* tbl, HeapDesc* heap, ExternCache* cache)
{
    for (int g = 0; g < heap->numGens; g++)
        for (int k : PointerArenas)
            if (ArenaHasTosp(heap->gen[g]->arena[k]))
                EnterCAddresses(tbl, heap->gen[g]->arena[k], cache);
}

HeapHeader MakeHeapHeader(ExportTable* tbl, HeapDesc* heap)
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
    h.pervStruct = ExportWord(tbl, _PervStruct.word);
    h.runTimeCompUnit = ExportWord(tbl, RunTimeCompUnit);
    return h;
}

VProcHeader MakeVProcHeader(ExportTable* tbl, MLState* msp)
{
    VProcHeader v;
    v.sigHandler = ExportWord(tbl, _MLSignalHandler.word);
    v.argReg = ExportWord(tbl, msp->argReg);
    v.contReg = ExportWord(tbl, msp->contReg);
    v.closureReg = ExportWord(tbl, msp->closureReg);
    v.pc = ExportWord(tbl, msp->pc);
    v.exnPtr = ExportWord(tbl, msp->exnPtr);
    v.varPtr = ExportWord(tbl, msp->varPtr);
    for (int i = 0; i < NumCalleeSaves; i++)
        v.calleeSave[i] = ExportWord(tbl, msp->calleeSave[i]);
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

// ---- the second reading: the data ----

// The words of [p, end) with their C addresses replaced.
void WriteExportedWords(Writer* wr, const ExportTable* tbl, ExternCache* cache, const Word* p, const Word* end,
                        Word* buf)
{
    const Bibop bibop = BIBOP;
    while (p < end) {
        size_t n = size_t(end - p) < WriteChunkWords ? size_t(end - p) : WriteChunkWords;
        for (size_t i = 0; i < n; i++) {
            Word w = p[i];
            if (IsCAddress(w, bibop)) {
                Word x = cache->Find(w);
                if (x == 0) cache->Put(w, x = ExportedCSymbol(tbl, w));
                w = x;
            }
            buf[i] = w;
        }
        WR_Write(wr, buf, n * WordSzB);
        if (WR_Error(wr))
            return;
        p += n;
    }
}

bool WriteGeneration(Writer* wr, const ExportTable* tbl, ExternCache* cache, GenDesc* gen, const GenImageInfo& gi,
                     Word* buf)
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
        const Word* data = PtrOf(ai.baseAddr);
        if (k == StringIndex)
            WR_Write(wr, data, ai.sizeB);
        else
            WriteExportedWords(wr, tbl, cache, data, data + ai.sizeB / WordSzB, buf);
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
bool WriteImage(Writer* wr, ExportTable* tbl, ExternCache* cache, MLState* msp, uint32_t kind)
{
    HeapDesc* heap = msp->heap;
    HeapHeader hh = MakeHeapHeader(tbl, heap);
    if (!HeapIO_WriteImageHeader(wr, kind))
        return false;
    WR_Write(wr, &hh, sizeof hh);
    if (WR_Error(wr))
        return false;
    VProcHeader vh = MakeVProcHeader(tbl, msp);
    if (HeapIO_WriteExterns(wr, tbl) < 0)
        return false;
    WR_Write(wr, &vh, sizeof vh);
    if (WR_Error(wr) || !WriteRegionInfo(wr, heap))
        return false;
    long t = WR_Tell(wr);
    if (t < 0)
        return false;
    std::vector<GenImageInfo> arenas = MakeArenaTable(heap, uint64_t(t));
    WR_Write(wr, arenas.data(), arenas.size() * sizeof(GenImageInfo));
    if (WR_Error(wr))
        return false;
    // One buffer for the life of the process (one thread writes images),
    // so that its pages are faulted in once.
    static Word buf[WriteChunkWords];
    for (int g = 0; g < heap->numGens; g++)
        if (!WriteGeneration(wr, tbl, cache, heap->gen[g], arenas[size_t(g)], buf))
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

    ExportTable* tbl = NewExportTbl();
    ExternCache cache;
    EnterHeapCAddresses(tbl, msp->heap, &cache);
    bool ok = WriteImage(wr, tbl, &cache, msp, kind);
    // A buffered byte that never reaches the file is a failed export too.
    if (ok && (fflush(file) != 0 || ferror(file)))
        ok = false;
    FreeExportTbl(tbl);
    WR_Free(wr);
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
