// Rebuilding the heap from an image: every generation of the image gets
// to-spaces big enough for its data plus a younger generation's worth, the
// data is read into them, the code objects of a generation into one new
// big-object region, and then one pass over the pointer-holding arenas and
// the roots relocates every word.
//
// The image is outside input.  Every size, count, offset and address taken
// from it is checked before it sizes an allocation, indexes a table or
// places a copy, the data that the arena table places against the bytes
// that the input holds before any of it is read; a pointer word that the
// image gives no place for is fatal, and so is an object that its arena
// cannot hold, since the collections copy objects by their descriptors.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bigobj.h"
#include "gc-internal.h"
#include "heap-io.h"
#include "messages.h"
#include "ml-globals.h"
#include "read-heap.h"
#include "runtime-globals.h"

namespace {

// The writer's big-object regions are marked in the old map as regions of
// the oldest possible generation: only their kind and head mark are read.
constexpr AidT OldRegionAid = BigObjAid(MaxNumGens);
constexpr AidT OldRegionHeadAid = BigObjHeadAid(MaxNumGens);
// Addresses of the writer are user-space addresses, below 2^47 on amd64;
// 2^48 covers the page map.
constexpr uint64_t AddrLimit = uint64_t(1) << 48;
constexpr uint64_t MaxRegionSzB = uint64_t(1) << 40;
constexpr int PointerArenas[] = {RecordIndex, PairIndex, ArrayIndex};

uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }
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

// ---- big-object regions of the writer ----

RegionReloc MakeRegionReloc(const BigObjRegionInfo& info, const char* image)
{
    if (info.base % MemObjAlignB != 0 || info.sizeB % MemObjAlignB != 0 || info.sizeB == 0 ||
        info.sizeB > MaxRegionSzB || info.base >= AddrLimit - info.sizeB)
        Die("bad big-object region [%#lx, +%#lx) in heap image \"%s\"", info.base, info.sizeB, image);
    RegionReloc r;
    r.firstPage = info.base + BigObjPageSzB;
    r.nPages = info.sizeB / BigObjPageSzB - 1;
    r.map = static_cast<ObjReloc**>(calloc(r.nPages, sizeof(ObjReloc*)));
    if (r.map == nullptr)
        Die("unable to allocate relocation map for big-object region %#lx", info.base);
    return r;
}

void ReadRegions(HeapInput* in, uint32_t n, Bibop oldMap, std::vector<RegionReloc>* regions)
{
    for (uint32_t i = 0; i < n; i++) {
        BigObjRegionInfo info;
        if (!HeapIO_ReadBlock(in, &info, sizeof info))
            Die("failure to read big-object region info\n");
        regions->push_back(MakeRegionReloc(info, in->name));
        MarkRegion(oldMap, PtrOf<void>(info.base), RoundToMemObj(info.sizeB), OldRegionAid);
        MarkRegion(oldMap, PtrOf<void>(info.base), BibopPageSzB, OldRegionHeadAid);
    }
}

// The old region that holds addr: walk back from its page to the first page
// of a region.  Null when addr lies in none.
RegionReloc* FindOldRegion(const ImageReloc* rl, Word addr)
{
    if (addr >= AddrLimit)
        return nullptr;
    uint64_t page = addr >> BibopPageShift;
    AidT id = LookupAid(rl->oldMap, addr);
    while (AidKind(id) == BigObjKind && !IsBigObjHeadAid(id) && page > 0) {
        page--;
        id = LookupAid(rl->oldMap, page << BibopPageShift);
    }
    if (AidKind(id) != BigObjKind || !IsBigObjHeadAid(id))
        return nullptr;
    return static_cast<RegionReloc*>(AddrTblLookup(rl->regions, page << BibopPageShift));
}

// ---- the arena table ----

void CheckArenaTable(const std::vector<GenImageInfo>& tbl, const char* image)
{
    for (size_t g = 0; g < tbl.size(); g++) {
        for (int k = 0; k < NumArenas; k++) {
            const ArenaInfo& a = tbl[g].arena[k];
            // A pair arena holds whole pairs.
            uint64_t unit = k == PairIndex ? 2 * WordSzB : WordSzB;
            if (a.sizeB % unit != 0 || a.baseAddr % WordSzB != 0 || a.sizeB >= AddrLimit ||
                (a.sizeB > 0 && a.baseAddr >= AddrLimit - a.sizeB))
                Die("bad arena %d,%d [%#lx, +%#lx) in heap image \"%s\"", int(g + 1), k, a.baseAddr, a.sizeB, image);
        }
        const BigObjArenaInfo& b = tbl[g].bigObjs;
        if (uint64_t(b.numBOPages) * BigObjPageSzB > MaxRegionSzB || b.numBigObjs > b.numBOPages)
            Die("bad big-object counts (%u objects, %u pages) of generation %d in heap image \"%s\"",
                b.numBigObjs, b.numBOPages, int(g + 1), image);
    }
}

// The image must hold every generation's data where the reader will look
// for it: each arena at its offset, the code objects right after the last
// bytes read before them (ReadGeneration).  Checked before any to-space is
// sized, so that sizes the image claims but lacks the bytes for are never
// mapped and faulted in.
void CheckDataInImage(const std::vector<GenImageInfo>& tbl, const HeapInput* in)
{
    uint64_t len = HeapIO_Length(in);
    if (len == UINT64_MAX)
        return;
    uint64_t pos = HeapIO_Tell(in);
    for (size_t g = 0; g < tbl.size(); g++) {
        for (int k = 0; k < NumArenas; k++) {
            const ArenaInfo& a = tbl[g].arena[k];
            if (a.sizeB == 0)
                continue;
            if (a.offset > len || a.sizeB > len - a.offset)
                Die("arena %d,%d at [%#lx, +%#lx) lies past the end (%#lx) of heap image \"%s\"", int(g + 1), k,
                    a.offset, a.sizeB, len, in->name);
            pos = a.offset + a.sizeB;
        }
        const BigObjArenaInfo& b = tbl[g].bigObjs;
        if (b.numBOPages == 0)
            continue;
        uint64_t szB = uint64_t(b.numBigObjs) * sizeof(BigObjHeader) + uint64_t(b.numBOPages) * BigObjPageSzB;
        if (pos > len || szB > len - pos)
            Die("big objects of generation %d at [%#lx, +%#lx) (%u objects, %u pages) lie past the end (%#lx) of "
                "heap image \"%s\"",
                int(g + 1), pos, szB, b.numBigObjs, b.numBOPages, len, in->name);
        pos += szB;
    }
}

// ---- the objects of an arena ----

// Every object that the image puts in an arena must be one that the
// collections can copy: its descriptor has a tag of that arena (ByObjShape)
// and its data ends within the arena's data.  Pairs have no descriptors,
// and a word of a pair arena with a descriptor's low bits would pass for a
// pair's forward mark, so there only external words may have them.

[[noreturn]] void BadDescriptor(const ImageReloc* rl, int g, int k, const ArenaDesc* a, const Word* p)
{
    const ArenaInfo& ai = rl->arenas[g - 1].arena[k];
    Die("bad descriptor %#lx @ %#lx in arena %d,%d [%#lx, +%#lx) of heap image \"%s\"", *p,
        ai.baseAddr + ByteDiff(p, a->tospBase), g, k, ai.baseAddr, ai.sizeB, rl->image);
}

constexpr size_t NotInArena = SIZE_MAX;

// The data words of the object with descriptor d in the arena of index k;
// NotInArena when no object of that arena has that descriptor.
[[gnu::always_inline]] inline size_t DataWordsIn(int k, Word d)
{
    if (!IsDescriptor(d))
        return NotInArena;
    return ByObjShape(
        d, [k](auto index, size_t n) __attribute__((always_inline)) { return index == k ? n : NotInArena; },
        [k](uint64_t len) __attribute__((always_inline)) {
            return k == ArrayIndex && IsSpecialKind(len) ? size_t(1) : NotInArena;
        },
        []() __attribute__((always_inline)) { return NotInArena; },
        [](uint32_t) __attribute__((always_inline)) { return NotInArena; });
}

// The end of the object whose descriptor is at p, checked.
[[gnu::always_inline]] inline Word* ObjectEnd(const ImageReloc* rl, int g, int k, const ArenaDesc* a, Word* p)
{
    size_t n = DataWordsIn(k, *p);
    if (n >= size_t(a->nextw - p))
        BadDescriptor(rl, g, k, a, p);
    return p + 1 + n;
}

// The string arena holds no pointers, so it is walked on its own, reading
// the descriptors only; the record and the array arena are checked as they
// are relocated (RelocateArena).
void CheckStrings(const ImageReloc* rl, int g, ArenaDesc* a)
{
    for (Word* p = a->tospBase; p < a->nextw;)
        p = ObjectEnd(rl, g, StringIndex, a, p);
}

inline bool IsPairWord(Word w) { return !IsDescriptor(w) || IsExternal(w); }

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
                Die("failure to seek on heap image\n");
            MEM_FaultIn(a->tospBase, ai.sizeB);
            if (!HeapIO_ReadBlock(in, a->tospBase, ai.sizeB))
                Die("failure to read heap data; gen = %d, arena = %d\n", g, k);
            a->nextw = a->tospBase + ai.sizeB / WordSzB;
            a->oldTop = a->tospBase;
            if (k == StringIndex)
                CheckStrings(rl, g, a);
            // Marked only now that the data is known to exist: its size bounds
            // the page-map tables that the marking makes.
            MarkOldRange(rl->oldMap, ai.baseAddr, ai.sizeB, a->id);
            rl->range[a->id >> 8] = {ai.baseAddr, ai.sizeB, rl->delta[g - 1][k], g};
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

// Enters the object for each of its pages in the old region's map.
void EnterObjReloc(const ImageReloc* rl, const BigObjHeader& h, uint64_t r, BigObjDesc* desc,
                   std::vector<ObjReloc*>* entries)
{
    RegionReloc* old = FindOldRegion(rl, h.addr);
    uint64_t n = r / BigObjPageSzB;
    uint64_t idx = old == nullptr ? 0 : (h.addr - old->firstPage) / BigObjPageSzB;
    bool fits = old != nullptr && h.addr >= old->firstPage && (h.addr - old->firstPage) % BigObjPageSzB == 0 &&
                idx + n <= old->nPages;
    for (uint64_t i = idx; fits && i < idx + n; i++)
        fits = old->map[i] == nullptr;
    if (!fits)
        Die("code object @ %#lx of heap image \"%s\" has no place in its big-object regions", h.addr, rl->image);
    ObjReloc* e = new ObjReloc{h.addr, desc};
    entries->push_back(e);
    for (uint64_t i = idx; i < idx + n; i++)
        old->map[i] = e;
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

void DumpTag(const BigObjDesc* d)
{
    const char* tag = BO_GetCodeObjTag(d);
    if (tag == nullptr) return;
    SayDebug("[%6d bytes] %s\n", int(d->sizeB), tag);
}

void ReadBigObjects(HeapInput* in, ImageReloc* rl, HeapDesc* heap, GenDesc* gen, const BigObjArenaInfo& bi,
                    std::vector<ObjReloc*>* entries)
{
    int g = gen->genNum;
    BigObjDesc* rest = BO_AllocRegion(heap, uint64_t(bi.numBOPages) * BigObjPageSzB);
    BigObjRegion* region = rest->region;
    region->minGen = g;
    MarkRegion(BIBOP, region->memObj->base, region->memObj->sizeB, BigObjAid(g));
    MarkRegion(BIBOP, region->memObj->base, BibopPageSzB, BigObjHeadAid(g));

    std::vector<BigObjHeader> hdrs(bi.numBigObjs);
    if (!HeapIO_ReadBlock(in, hdrs.data(), hdrs.size() * sizeof(BigObjHeader)))
        Die("failure to read big-object headers\n");
    if (!HeapIO_ReadBlock(in, rest->obj, uint64_t(bi.numBOPages) * BigObjPageSzB))
        Die("failure to read big-object data\n");

    for (const BigObjHeader& h : hdrs) {
        uint64_t r = RoundUp(h.sizeB, BigObjPageSzB);
        if (h.gen != uint32_t(g) || h.objKind != BOCode || h.sizeB == 0 || rest == nullptr || r > rest->sizeB)
            Die("bad big-object header (gen %u, kind %u, %lu bytes) in generation %d of heap image \"%s\"", h.gen,
                h.objKind, h.sizeB, g, rl->image);
        BigObjDesc* d = TakeFront(&rest, r);
        d->sizeB = h.sizeB;
        d->state = BOYoung;
        d->gen = uint8_t(h.gen);
        d->objKind = uint8_t(h.objKind);
        region->nFree -= int32_t(r / BigObjPageSzB);
        EnterObjReloc(rl, h, r, d, entries);
        d->next = gen->bigObjs;
        gen->bigObjs = d;
        if (DumpObjectStrings)
            DumpTag(d);
    }
    if (rest != nullptr)
        PushFreeBlock(heap, rest);
}

void ReadGeneration(HeapInput* in, ImageReloc* rl, HeapDesc* heap, int g, std::vector<ObjReloc*>* entries)
{
    GenDesc* gen = GenOf(heap, g);
    const GenImageInfo& gi = rl->arenas[g - 1];
    uint64_t prev[NumArenas];
    for (int k = 0; k < NumArenas; k++)
        prev[k] = g == 1 ? heap->allocSzB : rl->arenas[g - 2].arena[k].sizeB;
    SizeToSpaces(gen, gi, prev);
    if (!NewGeneration(gen))
        Die("unable to allocated space for generation %d\n", g);
    if (ArenaHasTosp(gen->arena[ArrayIndex]))
        NewDirtyVector(gen);
    ReadArenas(in, rl, gen, gi);
    if (gi.bigObjs.numBOPages > 0)
        ReadBigObjects(in, rl, heap, gen, gi.bigObjs, entries);
    Dot();
}

// ---- relocation ----

[[noreturn]] void NoPlace(const ImageReloc* rl, Word w)
{
    Die("pointer %#lx in heap image \"%s\" lies in no arena and no code object of the image", w, rl->image);
}

Word RelocateCodePtr(const ImageReloc* rl, Word w, AidT id, int* gen)
{
    RegionReloc* r = FindOldRegion(rl, w);
    if (r == nullptr)
        Die("unable to map big-object @ %#lx; index = %#lx, id = %#x\n", w, w >> BibopPageShift, unsigned(id));
    if (w < r->firstPage || (w - r->firstPage) / BigObjPageSzB >= r->nPages)
        NoPlace(rl, w);
    ObjReloc* e = r->map[(w - r->firstPage) / BigObjPageSzB];
    if (e == nullptr)
        NoPlace(rl, w);
    *gen = e->desc->gen;
    return PtrToML(e->desc->obj) + (w - e->oldAddr);
}

// RelocateWord, with the common cases inline: a pointer into an arena of
// the image costs the old map's look-up, one table entry and one range
// check; anything else takes RelocateWord.
[[gnu::always_inline]] inline Word RelocateFast(const ImageReloc* rl, Word w, int* gen)
{
    *gen = 0;
    if (!IsBoxed(w)) {
        if (!IsExternal(w)) return w;
        if (ExternalIndex(w) < rl->numExterns) return rl->externs[ExternalIndex(w)];
        return RelocateWord(rl, w, gen);
    }
    if (w < AddrLimit) {
        const RelocRange& r = rl->range[LookupAid(rl->oldMap, w) >> 8];
        if (w - r.base < r.sizeB) {
            *gen = r.gen;
            return w + uint64_t(r.delta);
        }
    }
    return RelocateWord(rl, w, gen);
}

void RelocatePairs(const ImageReloc* rl, GenDesc* gen)
{
    ArenaDesc* a = gen->arena[PairIndex];
    for (Word* p = a->tospBase; p < a->nextw; p++) {
        if (!IsPairWord(*p))
            BadDescriptor(rl, gen->genNum, PairIndex, a, p);
        int t;
        *p = RelocateFast(rl, *p, &t);
    }
}

// Object by object, each descriptor checked and kept, its data words
// relocated; the arena's kind is a constant so that the record arena's
// loop carries no card-map test.
template <int K>
void RelocateObjects(const ImageReloc* rl, GenDesc* gen)
{
    ArenaDesc* a = gen->arena[K];
    DirtyVector* dv = gen->dirty;
    int g = gen->genNum;
    for (Word* p = a->tospBase; p < a->nextw;) {
        Word* end = ObjectEnd(rl, g, K, a, p);
        for (p++; p < end; p++) {
            int t;
            *p = RelocateFast(rl, *p, &t);
            if (K == ArrayIndex && dv != nullptr && t > 0 && t < g) {
                uint8_t& card = dv->cards[ByteDiff(p, dv->baseAddr) >> CardShift];
                if (card > t)
                    card = uint8_t(t);
            }
        }
    }
}

void RelocateArena(const ImageReloc* rl, GenDesc* gen, int k)
{
    switch (k) {
    case PairIndex: return RelocatePairs(rl, gen);
    case RecordIndex: return RelocateObjects<RecordIndex>(rl, gen);
    case ArrayIndex: return RelocateObjects<ArrayIndex>(rl, gen);
    }
}

void RelocateRoots(const ImageReloc* rl, MLState* msp)
{
    auto relocate = [rl](MLValue* r) { *r = RepairWord(rl, *r); };
    for (MLValue* r : {&_PervStruct.word, &RunTimeCompUnit, &_MLSignalHandler.word})
        relocate(r);
    ForEachRootRegister(msp, relocate);
}

}  // namespace

Word RelocateWord(const ImageReloc* rl, Word w, int* gen)
{
    *gen = 0;
    if (IsDescriptor(w)) {
        if (!IsExternal(w))
            return w;
        if (ExternalIndex(w) >= rl->numExterns)
            Die("bad external index %lu in heap image \"%s\"", ExternalIndex(w), rl->image);
        return rl->externs[ExternalIndex(w)];
    }
    if (!IsBoxed(w))
        return w;
    if (w >= AddrLimit)
        NoPlace(rl, w);
    AidT id = LookupAid(rl->oldMap, w);
    if (AidKind(id) == BigObjKind)
        return RelocateCodePtr(rl, w, id, gen);
    int g = AidGen(id), kind = AidKind(id);
    if (!IsArenaKind(kind) || g < 1 || g > rl->numGens)
        NoPlace(rl, w);
    int k = ArenaIndexOf(kind);
    const ArenaInfo& ai = rl->arenas[g - 1].arena[k];
    if (w < ai.baseAddr || w - ai.baseAddr >= ai.sizeB)
        NoPlace(rl, w);
    *gen = g;
    return w + uint64_t(rl->delta[g - 1][k]);
}

void ReadHeap(HeapInput* in, const HeapHeader* hh, MLState* msp, const Word* externs, uint32_t numExterns)
{
    HeapDesc* heap = msp->heap;
    ImageReloc rl = {};
    rl.image = in->name;
    rl.oldMap = InitBibop();
    rl.numGens = int(hh->numGens);
    rl.externs = externs;
    rl.numExterns = numExterns;

    std::vector<RegionReloc> regions;
    ReadRegions(in, hh->numBORegions, rl.oldMap, &regions);
    rl.regions = MakeAddrTbl(19, int(regions.size()));
    for (RegionReloc& r : regions)
        AddrTblInsert(rl.regions, r.firstPage - BigObjPageSzB, &r);

    std::vector<GenImageInfo> arenas(hh->numGens);
    if (!HeapIO_ReadBlock(in, arenas.data(), arenas.size() * sizeof(GenImageInfo)))
        Die("failure to read arena info\n");
    CheckArenaTable(arenas, in->name);
    CheckDataInImage(arenas, in);
    rl.arenas = arenas.data();

    std::vector<ObjReloc*> entries;
    for (int g = 1; g <= rl.numGens; g++)
        ReadGeneration(in, &rl, heap, g, &entries);

    for (int g = 0; g < heap->numGens; g++)
        for (int k : PointerArenas)
            if (ArenaHasTosp(heap->gen[g]->arena[k]))
                RelocateArena(&rl, heap->gen[g], k);
    RelocateRoots(&rl, msp);

    for (ObjReloc* e : entries)
        delete e;
    for (RegionReloc& r : regions)
        free(r.map);
    FreeAddrTbl(rl.regions, false);
    FreeBibop(rl.oldMap);
    for (int g = 0; g < heap->numGens; g++)
        for (ArenaDesc* a : heap->gen[g]->arena)
            if (ArenaHasTosp(a))
                a->sweepNextw = a->nextw;
}
