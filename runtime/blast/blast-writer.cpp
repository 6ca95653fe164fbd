// BlastOut: a value and everything it reaches as one byte vector.
//
// A heap value is copied by the blast collection; its copies are written
// arena by arena, generation 1 first, each generation's part of an arena
// [tospBase, nextw) following the previous one.  Pointers become
// BlastAddresses relative to that layout and C addresses external words.
// A tagged value is written as an unboxed blast; a C object as a boxed
// blast without arenas whose root is an external word, since its raw
// address means nothing to another process.
//
// The blast object is built at the allocation pointer, which the initial
// collection has emptied; the blast collection allocates nothing there.
#include <cstring>

#include "blast-gc.h"
#include "blast.h"
#include "c-globals.h"
#include "gc-internal.h"
#include "gc.h"
#include "heap-io.h"
#include "image-format.h"
#include "messages.h"
#include "writer.h"

namespace {

struct BlastLayout {
    uint64_t start[MaxNumGens][NumArenas];  // offset of a generation's part
    uint64_t total[NumArenas];
    uint32_t numArenas;
    uint64_t sizeB;
};

// ---- the blast object ----

// A raw object of ceil(szB / 8) words at the allocation pointer, its last
// word zeroed so that no byte of it is left unwritten.
uint8_t* NewBlastData(MLState* msp, uint64_t szB)
{
    if (szB >= msp->heap->allocSzB - CCallRoomSzB)
        Die("blasting out of %d bytes not supported yet!  Increase allocation arena size.", int(szB));
    uint64_t words = (szB + WordSzB - 1) / WordSzB;
    Word* p = msp->allocPtr;
    p[0] = MakeDesc(words, TagRaw);
    p[words] = 0;
    msp->allocPtr = p + 1 + words;
    return reinterpret_cast<uint8_t*>(p + 1);
}

MLValue BlastVector(MLState* msp, uint8_t* data, uint64_t szB)
{
    Word* p = msp->allocPtr;
    p[0] = DescString;
    p[1] = PtrToML(data);
    p[2] = INT_CtoML(int64_t(szB));
    msp->allocPtr = p + 3;
    return PtrToML(p + 1);
}

void CheckWritten(Writer* wr)
{
    if (WR_Error(wr)) Die("blast writer overran the blast object");
    WR_Free(wr);
}

void WriteBlastHeader(Writer* wr, uint32_t kind, uint32_t numArenas, uint64_t root)
{
    HeapIO_WriteImageHeader(wr, kind);
    BlastHeader hdr = {numArenas, 0, 0, 0, root};
    WR_Write(wr, &hdr, sizeof hdr);
}

// ---- values outside the heap ----

MLValue BlastUnboxed(MLState* msp, MLValue value)
{
    uint8_t* data = NewBlastData(msp, UnboxedBlastSzB);
    Writer* wr = WR_OpenMem(data, UnboxedBlastSzB);
    WriteBlastHeader(wr, KindBlastUnboxed, 0, value);
    CheckWritten(wr);
    return BlastVector(msp, data, UnboxedBlastSzB);
}

MLValue BlastCObject(MLState* msp, MLValue value)
{
    ExportTable* tbl = NewExportTbl();
    Word root = ExportCSymbol(tbl, value);
    MLValue result = MLUnit;
    if (root != MLUnit) {
        uint64_t szB = BoxedBlastFixedSzB + ExportTableSz(tbl);
        uint8_t* data = NewBlastData(msp, szB);
        Writer* wr = WR_OpenMem(data, szB);
        WriteBlastHeader(wr, KindBlastBoxed, 0, root);
        HeapIO_WriteExterns(wr, tbl);
        CheckWritten(wr);
        result = BlastVector(msp, data, szB);
    }
    FreeExportTbl(tbl);
    return result;
}

// ---- heap values ----

BlastLayout Layout(const HeapDesc* heap, const BlastReport& report)
{
    BlastLayout lay = {};
    for (int g = 1; g <= report.maxCollectedGen; g++)
        for (int k = 0; k < NumArenas; k++) {
            const ArenaDesc* a = GenOf(heap, g)->arena[k];
            lay.start[g - 1][k] = lay.total[k];
            if (ArenaHasTosp(a)) lay.total[k] += ByteDiff(a->nextw, a->tospBase);
        }
    lay.sizeB = BoxedBlastFixedSzB + ExportTableSz(report.exportTbl);
    for (uint64_t t : lay.total) {
        if (t != 0) lay.numArenas++;
        lay.sizeB += t;
    }
    lay.sizeB += uint64_t(lay.numArenas) * sizeof(ArenaInfo);
    return lay;
}

// The words of the record, pair and array parts on their way out.  A heap
// pointer addresses a copy (the sweep saw to it), whose BlastAddress is its
// address plus a constant of its arena's part, with the arena index on top;
// every C address is in the export table already.
struct Translator {
    const HeapDesc* heap;
    const BlastLayout& lay;
    ExportTable* tbl;
    // By page identifier >> 8 (generation, kind) of a collected arena.
    struct Part {
        uint64_t addend;    // the part's start - the arena's tospBase
        uint64_t arena;     // arena index << BlastArenaShift
    };
    Part part[(MaxNumGens + 1) << 4] = {};

    Translator(const HeapDesc* h, const BlastLayout& l, ExportTable* t, int maxGen) : heap(h), lay(l), tbl(t)
    {
        for (int g = 1; g <= maxGen; g++)
            for (int k = 0; k < NumArenas; k++) {
                const ArenaDesc* a = GenOf(h, g)->arena[k];
                part[a->id >> 8] = {lay.start[g - 1][k] - PtrToML(a->tospBase), MakeBlastAddress(k, 0)};
            }
    }

    Word CAddress(Word w, ExternCache& cache) const
    {
        Word x = cache.Find(w);
        if (x == 0) cache.Put(w, x = ExportedCSymbol(tbl, w));
        return x;
    }

    [[gnu::always_inline]] Word Translate(Word w, Bibop bibop, PageCursor& pc, ExternCache& cache) const
    {
        if (!IsBoxed(w)) return w;
        AidT id = pc.Lookup(bibop, w);
        if (id == AidUnmapped) return CAddress(w, cache);
        const Part& p = part[id >> 8];
        return (w + p.addend) | p.arena;
    }

    Word operator()(Word w) const
    {
        PageCursor pc;
        ExternCache cache;
        return Translate(w, BIBOP, pc, cache);
    }
};

// The parts of the arenas are written straight into the blast object, after
// the headers that the writer has put there: they begin 4 bytes past a word
// boundary, so the words are stored byte-wise.
struct PartWriter {
    const Translator& tr;
    uint8_t* out;

    void Words(const Word* p, const Word* end)
    {
        const Bibop bibop = BIBOP;
        PageCursor pc;
        ExternCache cache;
        for (; p < end; p++, out += WordSzB) {
            Word w = tr.Translate(*p, bibop, pc, cache);
            memcpy(out, &w, WordSzB);
        }
    }

    void Arena(int k, int maxGen)
    {
        for (int g = 1; g <= maxGen; g++) {
            const ArenaDesc* a = GenOf(tr.heap, g)->arena[k];
            if (!ArenaHasTosp(a)) continue;
            if (k != StringIndex) {
                Words(a->tospBase, a->nextw);
                continue;
            }
            memcpy(out, a->tospBase, ByteDiff(a->nextw, a->tospBase));
            out += ByteDiff(a->nextw, a->tospBase);
        }
    }
};

void WriteBoxed(Writer* wr, uint8_t* data, const Translator& tr, MLValue root, int maxGen)
{
    WriteBlastHeader(wr, KindBlastBoxed, tr.lay.numArenas, tr(root));
    HeapIO_WriteExterns(wr, tr.tbl);
    for (uint32_t k = 0; k < NumArenas; k++) {
        if (tr.lay.total[k] == 0) continue;
        ArenaInfo info = {0, k, ~uint64_t(0), 0, tr.lay.total[k], ~uint64_t(0)};
        WR_Write(wr, &info, sizeof info);
    }
    uint64_t headersB = BoxedBlastFixedSzB + ExportTableSz(tr.tbl) + uint64_t(tr.lay.numArenas) * sizeof(ArenaInfo);
    PartWriter out{tr, data + headersB};
    out.Arena(RecordIndex, maxGen);
    out.Arena(PairIndex, maxGen);
    BlastGC_BlastLits(wr);  // the embedded objects: none (see blast-lits.cpp)
    out.Arena(StringIndex, maxGen);
    out.Arena(ArrayIndex, maxGen);
    if (out.out != data + tr.lay.sizeB)
        Die("blast of %llu bytes does not fill the blast object", (unsigned long long)(out.out - data));
}

MLValue BlastHeapValue(MLState* msp, MLValue value, int gen)
{
    BlastReport report;
    BlastGC(&report, msp, &value, gen);
    if (report.error) {
        BlastGC_FinishUp(msp, &report);
        return MLUnit;
    }
    BlastGC_AssignLitAddrs(&report, StringIndex, 0);
    BlastLayout lay = Layout(msp->heap, report);
    uint8_t* data = NewBlastData(msp, lay.sizeB);
    Writer* wr = WR_OpenMem(data, lay.sizeB);
    WriteBoxed(wr, data, Translator(msp->heap, lay, report.exportTbl, report.maxCollectedGen), value,
               report.maxCollectedGen);
    CheckWritten(wr);
    MLValue result = BlastVector(msp, data, lay.sizeB);
    BlastGC_FinishUp(msp, &report);
    return result;
}

}  // namespace

MLValue BlastOut(MLState* msp, MLValue value)
{
    InvokeGCWithRoots(msp, 0, &value, nullptr);
    int gen = GetObjGen(value);
    if (gen > 0) return BlastHeapValue(msp, value, gen);
    if (IsBoxed(value)) return BlastCObject(msp, value);
    return BlastUnboxed(msp, value);
}
