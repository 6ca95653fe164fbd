// Rebuilding the heap from an image: every generation of the image gets
// to-spaces big enough for its data plus a younger generation's worth, the
// data is read into them, the code objects of a generation into one new
// big-object region, and then one pass over the pointer-holding arenas and
// the roots relocates every word (relocate-heap.cpp).
//
// The image is outside input.  Every size, count, offset and address taken
// from it is checked before it sizes an allocation, indexes a table or
// places a copy, the data that the arena table places against the bytes
// that the input holds before any of it is read; each byte of the data is
// read once, so that the heap built is no larger than the image calls for.
// When ReadHeap returns, the heap holds what the collections rely on
// between collections:
//  - every object of an arena is one that the collections can copy: a
//    descriptor with a tag of its arena over at least one data word, all
//    of them inside the arena's data; a pair arena holds whole pairs, and
//    no word of them has a descriptor's low bits (a pair's forward mark);
//  - every pointer of those objects and of the roots names an object of
//    the image: in a record, string or array arena the word after a
//    descriptor, in a pair arena a pair's first word (an even word from
//    the arena's start); a pointer into a code object may name any byte of
//    it, and keeps its offset from the object's start;
//  - no record or pair points into a younger generation; an array slot
//    that does has its card lowered to that generation;
//  - no weak pointer targets a code object, and a nulled one holds unit;
//  - every sequence header lies over data of its kind and length;
//  - every code object lies on pages that the image holds, none shared;
//  - every external word has become the C address that it names.
// An image that breaks any of these is fatal.  The big-object region
// records, which come before what they hold, size nothing: the reader
// spends on them what the code objects in them hold (read-regions.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bigobj.h"
#include "gc-internal.h"
#include "heap-io.h"
#include "messages.h"
#include "object-starts.h"
#include "read-heap.h"
#include "runtime-globals.h"

namespace {

uint64_t RoundToMemObj(uint64_t n) { return RoundUp(n, MemObjAlignB); }

// Marks the pages of [base, base + sizeB) in the old map, from the page of
// its first byte through the page of its last.  An arena need not start on
// a page: the writer's pair arena begins two words in, so data that fills
// whole pages ends on the page after its last whole one.
void MarkOldRange(Bibop oldMap, Word base, uint64_t sizeB, AidT id)
{
    Word first = base & ~(BibopPageSzB - 1);
    MarkRegion(oldMap, PtrOf<void>(first), RoundToMemObj(base + sizeB - first), id);
}

void Dot()
{
    if (!SilentLoad)
        Say(".");
}

// ---- the arena table ----

// Each entry names its own place in the table: its generation (counted
// from 0) and its arena, or its big-object kind, the one there is.
void CheckArenaTable(const std::vector<GenImageInfo>& tbl, const char* image)
{
    for (size_t g = 0; g < tbl.size(); g++) {
        for (int k = 0; k < NumArenas; k++) {
            const ArenaInfo& a = tbl[g].arena[k];
            if (a.gen != g || a.arena != uint32_t(k))
                Die("bad arena-table entry %d,%d (gen %u, arena %u) in heap image \"%s\"", int(g + 1), k, a.gen,
                    a.arena, image);
            // A pair arena holds whole pairs.
            uint64_t unit = k == PairIndex ? 2 * WordSzB : WordSzB;
            if (a.sizeB % unit != 0 || a.baseAddr % WordSzB != 0 || a.sizeB >= AddrLimit ||
                (a.sizeB > 0 && a.baseAddr >= AddrLimit - a.sizeB))
                Die("bad arena %d,%d [%#lx, +%#lx) in heap image \"%s\"", int(g + 1), k, a.baseAddr, a.sizeB, image);
        }
        const BigObjArenaInfo& b = tbl[g].bigObjs;
        if (b.gen != g || b.kind != BOCode)
            Die("bad big-object arena-table entry of generation %d (gen %u, kind %u) in heap image \"%s\"",
                int(g + 1), b.gen, b.kind, image);
        if (uint64_t(b.numBOPages) * BigObjPageSzB > MaxRegionSzB || b.numBigObjs > b.numBOPages)
            Die("bad big-object counts (%u objects, %u pages) of generation %d in heap image \"%s\"",
                b.numBigObjs, b.numBOPages, int(g + 1), image);
    }
}

// The bytes of the image that one arena, or one generation's code objects
// (k == NumArenas), are read from.
struct DataRange {
    uint64_t offset, sizeB;
    int g, k;
};

// Where the reader will look for every generation's data: each arena at
// its offset, the code objects right after the last bytes read before
// them (ReadGeneration).
std::vector<DataRange> DataRanges(const std::vector<GenImageInfo>& tbl, uint64_t pos)
{
    std::vector<DataRange> ranges;
    for (size_t g = 0; g < tbl.size(); g++) {
        for (int k = 0; k < NumArenas; k++) {
            const ArenaInfo& a = tbl[g].arena[k];
            if (a.sizeB == 0)
                continue;
            ranges.push_back({a.offset, a.sizeB, int(g + 1), k});
            pos = a.offset + a.sizeB;  // may wrap: CheckDataInImage refuses the range first
        }
        const BigObjArenaInfo& b = tbl[g].bigObjs;
        if (b.numBOPages == 0)
            continue;
        uint64_t szB = uint64_t(b.numBigObjs) * sizeof(BigObjHeader) + uint64_t(b.numBOPages) * BigObjPageSzB;
        ranges.push_back({pos, szB, int(g + 1), NumArenas});
        pos += szB;
    }
    return ranges;
}

void DescribeRange(const DataRange& r, char* buf, size_t n)
{
    if (r.k == NumArenas)
        snprintf(buf, n, "big objects of generation %d", r.g);
    else
        snprintf(buf, n, "arena %d,%d", r.g, r.k);
}

// The image must hold every generation's data where the reader will look
// for it, each byte read once: the writer lays the data out one range after
// another, and ranges that overlap would make the heap larger than the
// image.  Checked before any to-space is sized, so that sizes the image
// claims but lacks the bytes for are never mapped and faulted in.
void CheckDataInImage(const std::vector<GenImageInfo>& tbl, const HeapInput* in)
{
    std::vector<DataRange> ranges = DataRanges(tbl, HeapIO_Tell(in));
    uint64_t len = HeapIO_Length(in);
    char what[64], other[64];
    for (const DataRange& r : ranges) {
        // In stream order, so that a range that wraps is refused before a
        // later one is computed from its end.  The reader takes no input
        // whose length is unknown (ImportHeapImage refuses a pipe).
        if (r.offset <= len && r.sizeB <= len - r.offset)
            continue;
        DescribeRange(r, what, sizeof what);
        if (r.k == NumArenas) {
            const BigObjArenaInfo& b = tbl[r.g - 1].bigObjs;
            Die("%s at [%#lx, +%#lx) (%u objects, %u pages) lie past the end (%#lx) of heap image \"%s\"", what,
                r.offset, r.sizeB, b.numBigObjs, b.numBOPages, len, in->name);
        }
        Die("%s at [%#lx, +%#lx) lies past the end (%#lx) of heap image \"%s\"", what, r.offset, r.sizeB, len,
            in->name);
    }
    std::sort(ranges.begin(), ranges.end(), [](const DataRange& a, const DataRange& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < ranges.size(); i++) {
        const DataRange &a = ranges[i - 1], &b = ranges[i];
        if (b.offset - a.offset >= a.sizeB)
            continue;
        DescribeRange(b, what, sizeof what);
        DescribeRange(a, other, sizeof other);
        Die("data of %s at [%#lx, +%#lx) overlaps that of %s at [%#lx, +%#lx) in heap image \"%s\"", what,
            b.offset, b.sizeB, other, a.offset, a.sizeB, in->name);
    }
}

// ---- the objects of an arena ----

uint64_t* NewMap(const ImageReloc* rl, int g, int k, uint64_t words)
{
    uint64_t* map = static_cast<uint64_t*>(calloc(StartMapWords(words), sizeof(uint64_t)));
    if (map == nullptr)
        Die("unable to allocate the object map of arena %d,%d of heap image \"%s\"", g, k, rl->image);
    return map;
}

// The old range of an arena with data, its maps empty; a pair arena shares
// PairStarts.
RelocRange NewRange(const ImageReloc* rl, int g, int k, const ArenaInfo& ai)
{
    uint64_t words = ai.sizeB / WordSzB;
    bool pairs = k == PairIndex;
    return {ai.baseAddr,
            words,
            rl->delta[g - 1][k],
            pairs ? const_cast<uint64_t*>(&PairStarts) : NewMap(rl, g, k, words),
            pairs ? uint64_t(63) : ~uint64_t(0),
            NewMap(rl, g, k, words)};
}

// ---- one generation ----

// To-space sizes: the image's data plus the younger generation's, so that
// the first collection has room to promote into it.
void SizeToSpaces(GenDesc* gen, const GenImageInfo& gi, const uint64_t prev[NumArenas])
{
    for (int k = 0; k < NumArenas; k++) {
        uint64_t need = gi.arena[k].sizeB + prev[k];
        if (k == PairIndex)
            gen->arena[k]->tospSizeB = need == 0 ? 0 : RoundToMemObj(need + 2 * WordSzB);
        else
            gen->arena[k]->tospSizeB = RoundToMemObj(need);
    }
}

void ReadArenas(HeapInput* in, ImageReloc* rl, GenDesc* gen, const GenImageInfo& gi)
{
    int g = gen->genNum;
    for (int k = 0; k < NumArenas; k++) {
        const ArenaInfo& ai = gi.arena[k];
        ArenaDesc* a = gen->arena[k];
        if (ai.sizeB > 0) {
            rl->delta[g - 1][k] = int64_t(PtrToML(a->tospBase) - ai.baseAddr);
            if (!HeapIO_Seek(in, ai.offset))
                Die("failure to seek on heap image \"%s\"\n", in->name);
            MEM_FaultIn(a->tospBase, ai.sizeB);
            if (!HeapIO_ReadBlock(in, a->tospBase, ai.sizeB))
                Die("failure to read heap data of heap image \"%s\"; gen = %d, arena = %d\n", in->name, g, k);
            a->nextw = a->tospBase + ai.sizeB / WordSzB;
            a->oldTop = a->tospBase;
            // Marked only now that the data is known to exist: its size bounds
            // the page-map tables that the marking makes.
            MarkOldRange(rl->oldMap, ai.baseAddr, ai.sizeB, a->id);
            rl->range[a->id >> 8] = NewRange(rl, g, k, ai);
            // The string arena holds no pointers: it is walked for its
            // starts here, the record and the array arena as they are
            // relocated.
            if (k == StringIndex)
                MapStrings(rl, gen);
        } else if (ArenaHasTosp(a)) {
            a->oldTop = a->tospBase;
        }
        Dot();
    }
}

// Splits the front r bytes (whole pages) off the free block *rest; the rest
// is null when nothing remains.
BigObjDesc* TakeFront(BigObjDesc** rest, uint64_t r)
{
    BigObjDesc* d = *rest;
    if (d->sizeB == r) {
        *rest = nullptr;
        return d;
    }
    BigObjDesc* front = static_cast<BigObjDesc*>(calloc(1, sizeof(BigObjDesc)));
    if (front == nullptr)
        Die("unable to allocate big-object descriptor");
    BigObjRegion* region = d->region;
    front->obj = d->obj;
    front->region = region;
    d->obj += r / WordSzB;
    d->sizeB -= r;
    uint64_t first = (PtrToML(front->obj) - PtrToML(region->firstPage)) / BigObjPageSzB;
    for (uint64_t i = first; i < first + r / BigObjPageSzB; i++)
        region->objMap[i] = front;
    return front;
}

void PushFreeBlock(HeapDesc* heap, BigObjDesc* d)
{
    BigObjDesc* s = heap->freeBigObjs;
    d->state = BOFree;
    d->next = s->next;
    d->prev = s;
    s->next->prev = d;
    s->next = d;
}

// The tag's bytes are the image's: escaped, it takes one line, whole, as
// the largest tag (255 words) escapes to at most 4 times its bytes.
void DumpTag(const BigObjDesc* d)
{
    const char* tag = BO_GetCodeObjTag(d);
    if (tag == nullptr) return;
    char shown[4 * 255 * WordSzB + 4];
    SayDebug("[%6d bytes] %s\n", int(d->sizeB), EscapeBytes(tag, shown, sizeof shown));
}

void ReadBigObjects(HeapInput* in, ImageReloc* rl, HeapDesc* heap, GenDesc* gen, const BigObjArenaInfo& bi)
{
    int g = gen->genNum;
    BigObjDesc* rest = BO_AllocRegion(heap, uint64_t(bi.numBOPages) * BigObjPageSzB);
    BigObjRegion* region = rest->region;
    region->minGen = g;
    MarkRegion(BIBOP, region->memObj->base, region->memObj->sizeB, BigObjAid(g));
    MarkRegion(BIBOP, region->memObj->base, BibopPageSzB, BigObjHeadAid(g));

    std::vector<BigObjHeader> hdrs(bi.numBigObjs);
    if (!HeapIO_ReadBlock(in, hdrs.data(), hdrs.size() * sizeof(BigObjHeader)))
        Die("failure to read big-object headers of heap image \"%s\"\n", in->name);
    if (!HeapIO_ReadBlock(in, rest->obj, uint64_t(bi.numBOPages) * BigObjPageSzB))
        Die("failure to read big-object data of heap image \"%s\"\n", in->name);

    // The bytes of the pages that the image holds and no header has taken;
    // rest, the region's free block, holds at least as many, so it is not
    // null while any are left.  Each size is checked before it is rounded,
    // which would wrap to 0 for a size just below 2^64.
    uint64_t left = uint64_t(bi.numBOPages) * BigObjPageSzB;
    for (const BigObjHeader& h : hdrs) {
        if (h.gen != uint32_t(g) || h.objKind != BOCode || h.sizeB == 0 || h.sizeB > left)
            Die("bad big-object header (gen %u, kind %u, %lu bytes) in generation %d of heap image \"%s\"", h.gen,
                h.objKind, h.sizeB, g, rl->image);
        uint64_t r = RoundUp(h.sizeB, BigObjPageSzB);
        left -= r;
        BigObjDesc* d = TakeFront(&rest, r);
        d->sizeB = h.sizeB;
        d->state = BOYoung;
        d->gen = uint8_t(h.gen);
        d->objKind = uint8_t(h.objKind);
        region->nFree -= int32_t(r / BigObjPageSzB);
        EnterObjReloc(rl, h, r, d);
        d->next = gen->bigObjs;
        gen->bigObjs = d;
        if (DumpObjectStrings)
            DumpTag(d);
    }
    if (rest != nullptr)
        PushFreeBlock(heap, rest);
}

void ReadGeneration(HeapInput* in, ImageReloc* rl, HeapDesc* heap, int g)
{
    GenDesc* gen = GenOf(heap, g);
    const GenImageInfo& gi = rl->arenas[g - 1];
    uint64_t prev[NumArenas];
    for (int k = 0; k < NumArenas; k++)
        prev[k] = g == 1 ? heap->allocSzB : rl->arenas[g - 2].arena[k].sizeB;
    SizeToSpaces(gen, gi, prev);
    if (!NewGeneration(gen))
        Die("unable to allocated space for generation %d of heap image \"%s\"\n", g, in->name);
    if (ArenaHasTosp(gen->arena[ArrayIndex]))
        NewDirtyVector(gen);
    ReadArenas(in, rl, gen, gi);
    if (gi.bigObjs.numBOPages > 0)
        ReadBigObjects(in, rl, heap, gen, gi.bigObjs);
    Dot();
}

}  // namespace

void ReadHeap(HeapInput* in, const HeapHeader* hh, MLState* msp, const Word* externs, uint32_t numExterns)
{
    HeapDesc* heap = msp->heap;
    ImageReloc rl = {};
    rl.image = in->name;
    rl.oldMap = InitBibop();
    rl.numGens = int(hh->numGens);
    rl.externs = externs;
    rl.numExterns = numExterns;

    ReadRegions(in, hh->numBORegions, &rl);

    std::vector<GenImageInfo> arenas(hh->numGens);
    if (!HeapIO_ReadBlock(in, arenas.data(), arenas.size() * sizeof(GenImageInfo)))
        Die("failure to read arena info of heap image \"%s\"\n", in->name);
    CheckArenaTable(arenas, in->name);
    CheckDataInImage(arenas, in);
    rl.arenas = arenas.data();

    for (int g = 1; g <= rl.numGens; g++)
        ReadGeneration(in, &rl, heap, g);
    PlaceCodeObjects(&rl);

    RelocateHeap(&rl, heap, msp);

    FreeBibop(rl.oldMap);
    for (RelocRange& r : rl.range) {
        if (r.starts != &PairStarts)
            free(r.starts);
        free(r.targets);
    }
    for (int g = 0; g < heap->numGens; g++)
        for (ArenaDesc* a : heap->gen[g]->arena)
            if (ArenaHasTosp(a))
                a->sweepNextw = a->nextw;
}
