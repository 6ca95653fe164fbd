// Rebuilding the heap from an image: every generation of the image gets
// to-spaces big enough for its data plus a younger generation's worth, the
// data is read into them, the code objects of a generation into one new
// big-object region, and then one pass over the pointer-holding arenas and
// the roots relocates every word.
//
// The image is outside input.  Every size, count, offset and address taken
// from it is checked before it sizes an allocation, indexes a table or
// places a copy, the data that the arena table places against the bytes
// that the input holds before any of it is read.  When ReadHeap returns:
//  - every object of an arena is one that the collections can copy: a
//    descriptor with a tag of its arena over at least one data word, all
//    of them inside the arena's data; a pair arena holds whole pairs, and
//    no word of them has a descriptor's low bits (a pair's forward mark);
//  - every pointer of those objects and of the roots names an object of
//    the image: in a record, string or array arena the word after a
//    descriptor, in a pair arena a pair's first word (an even word from
//    the arena's start); a pointer into a code object may name any word of
//    its pages, and keeps its offset from the object's start;
//  - every external word has become the C address that it names.
// A word that breaks any of these is fatal.  A pointer of one arena may
// name an object of any other, also of one whose descriptors the reader
// has not walked yet, so the relocation of the arenas only marks each
// pointer's target in its arena's map of targets, while it walks the
// record and the array arena object by object (the string arena is walked
// as it is read); once every arena is relocated, before anything is read
// through a pointer, every target must be an object start (CheckTargets).
// The roots are relocated last and checked against the starts at once.
// The big-object region records, which come before what they hold, size
// nothing: the reader spends on them what the code objects in them hold
// (read-regions.cpp).
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bigobj.h"
#include "gc-internal.h"
#include "heap-io.h"
#include "messages.h"
#include "ml-globals.h"
#include "object-starts.h"
#include "read-heap.h"
#include "runtime-globals.h"

namespace {

constexpr int PointerArenas[] = {RecordIndex, PairIndex, ArrayIndex};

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
// collections can copy: its descriptor has a tag of that arena, at least
// one data word (ObjDataWordsIn), and its data ends within the arena's
// data.  Pairs have no descriptors, and a word of a pair arena with a
// descriptor's low bits would pass for a pair's forward mark, so there
// only external words may have them.

[[noreturn]] void BadDescriptor(const ImageReloc* rl, int g, int k, const ArenaDesc* a, const Word* p)
{
    const ArenaInfo& ai = rl->arenas[g - 1].arena[k];
    Die("bad descriptor %#lx @ %#lx in arena %d,%d [%#lx, +%#lx) of heap image \"%s\"", *p,
        ai.baseAddr + ByteDiff(p, a->tospBase), g, k, ai.baseAddr, ai.sizeB, rl->image);
}

// Every even word of a pair arena starts a pair: its map of starts is this
// one word, read at every index modulo 64 (RelocRange::startMask).
const uint64_t PairStarts = 0x5555555555555555;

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

// Checks the descriptors of the generation's arena K, maps its objects and
// hands each to onObject(data word, number of data words).
template <int K, typename OnObject>
void WalkArena(const ImageReloc* rl, const GenDesc* gen, OnObject onObject)
{
    const ArenaDesc* a = gen->arena[K];
    if (!ArenaHasTosp(a) || a->nextw == a->tospBase)
        return;
    const RelocRange& r = rl->range[a->id >> 8];
    Word* data = a->tospBase;
    uint64_t end = MapObjectStarts(
        K, r.words, [data](uint64_t i) { return data[i]; }, r.starts,
        [data, onObject](uint64_t start, uint64_t len) __attribute__((always_inline)) {
            onObject(data + start, len);
        });
    if (end < r.words)
        BadDescriptor(rl, gen->genNum, K, a, data + end);
}

// The loops over an arena's words (this one, RelocatePairs and
// RelocateObjects) are functions of their own: inlined into ReadHeap, they
// kept their counters on the stack.
[[gnu::noinline]] void MapStrings(const ImageReloc* rl, const GenDesc* gen)
{
    WalkArena<StringIndex>(rl, gen, [](Word*, uint64_t) __attribute__((always_inline)) {});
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

void DumpTag(const BigObjDesc* d)
{
    const char* tag = BO_GetCodeObjTag(d);
    if (tag == nullptr) return;
    SayDebug("[%6d bytes] %s\n", int(d->sizeB), tag);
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
        Die("unable to allocated space for generation %d\n", g);
    if (ArenaHasTosp(gen->arena[ArrayIndex]))
        NewDirtyVector(gen);
    ReadArenas(in, rl, gen, gi);
    if (gi.bigObjs.numBOPages > 0)
        ReadBigObjects(in, rl, heap, gen, gi.bigObjs);
    Dot();
}

// ---- relocation ----

[[noreturn]] void NoPlace(const ImageReloc* rl, Word w)
{
    Die("pointer %#lx in heap image \"%s\" lies in no arena and no code object of the image", w, rl->image);
}

[[noreturn]] void NoObject(const ImageReloc* rl, Word w, int g, int k)
{
    const ArenaInfo& ai = rl->arenas[g - 1].arena[k];
    Die("pointer %#lx in heap image \"%s\" points into arena %d,%d [%#lx, +%#lx) at no object", w, rl->image, g, k,
        ai.baseAddr, ai.sizeB);
}

// The index of w's word in r's old range, or an index at or past r.words
// when w lies outside it.  The word index is rotated, so that a pointer
// that is not word-aligned gets an index far past any arena and one
// comparison refuses it too.
[[gnu::always_inline]] inline uint64_t WordIndex(const RelocRange& r, Word w) { return std::rotr(w - r.base, 3); }

// Whether w, a pointer into r's old range or not, names an object there.
[[gnu::always_inline]] inline bool AtObject(const RelocRange& r, Word w)
{
    uint64_t i = WordIndex(r, w);
    return i < r.words && IsObjectStart(r.starts, i & r.startMask);
}

// A relocated word and the generation of its target (RelocateWord's *gen).
struct Relocated {
    Word w;
    int gen;
};

// Kept out of line so that the inline paths of RelocateFast stay small.
[[gnu::noinline]] Relocated RelocateSlow(const ImageReloc* rl, Word w)
{
    int gen;
    Word r = RelocateWord(rl, w, &gen);
    return {r, gen};
}

// RelocateWord for the words of the arenas, with the common cases inline:
// a pointer into an arena of the image costs the old map's look-up, one
// table entry, one range check and the mark of its target, which
// CheckTargets checks once every arena is relocated; anything else takes
// RelocateWord.
[[gnu::always_inline]] inline Relocated RelocateFast(const ImageReloc* rl, Word w)
{
    if (!IsBoxed(w)) {
        if (!IsExternal(w)) return {w, 0};
        if (ExternalIndex(w) < rl->numExterns) return {rl->externs[ExternalIndex(w)], 0};
        return RelocateSlow(rl, w);
    }
    if (w < AddrLimit) {
        AidT id = LookupAid(rl->oldMap, w);
        const RelocRange& r = rl->range[id >> 8];
        uint64_t i = WordIndex(r, w);
        if (i < r.words) {
            r.targets[i >> 6] |= uint64_t(1) << (i & 63);
            return {w + uint64_t(r.delta), AidGen(id)};
        }
    }
    return RelocateSlow(rl, w);
}

[[gnu::noinline]] void RelocatePairs(const ImageReloc* rl, GenDesc* gen)
{
    ArenaDesc* a = gen->arena[PairIndex];
    for (Word* p = a->tospBase; p < a->nextw; p++) {
        if (!IsPairWord(*p))
            BadDescriptor(rl, gen->genNum, PairIndex, a, p);
        *p = RelocateFast(rl, *p).w;
    }
}

// Object by object, each descriptor checked and kept, its data words
// relocated; the arena's kind is a constant so that the record arena's
// loop carries no card-map test.
template <int K>
[[gnu::noinline]] void RelocateObjects(const ImageReloc* rl, GenDesc* gen)
{
    DirtyVector* dv = gen->dirty;
    int g = gen->genNum;
    WalkArena<K>(rl, gen, [rl, dv, g](Word* p, uint64_t len) __attribute__((always_inline)) {
        for (Word* end = p + len; p < end; p++) {
            Relocated r = RelocateFast(rl, *p);
            *p = r.w;
            int t = r.gen;
            if (K == ArrayIndex && dv != nullptr && t > 0 && t < g) {
                uint8_t& card = dv->cards[ByteDiff(p, dv->baseAddr) >> CardShift];
                if (card > t)
                    card = uint8_t(t);
            }
        }
    });
}

void RelocateArena(const ImageReloc* rl, GenDesc* gen, int k)
{
    switch (k) {
    case PairIndex: return RelocatePairs(rl, gen);
    case RecordIndex: return RelocateObjects<RecordIndex>(rl, gen);
    case ArrayIndex: return RelocateObjects<ArrayIndex>(rl, gen);
    }
}

// Every target that the relocated arenas' pointers marked must be the start
// of an object of its arena.
void CheckTargets(const ImageReloc* rl)
{
    for (int e = 0; e < 256; e++) {
        const RelocRange& r = rl->range[e];
        for (uint64_t j = 0; j < StartMapWords(r.words); j++) {
            uint64_t bad = r.targets[j] & ~r.starts[j & (r.startMask >> 6)];
            if (bad != 0) {
                AidT id = AidT(e << 8);
                NoObject(rl, r.base + (j * 64 + std::countr_zero(bad)) * WordSzB, AidGen(id),
                         ArenaIndexOf(AidKind(id)));
            }
        }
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
    if (!AtObject(rl->range[id >> 8], w))
        NoObject(rl, w, g, k);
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

    ReadRegions(in, hh->numBORegions, &rl);

    std::vector<GenImageInfo> arenas(hh->numGens);
    if (!HeapIO_ReadBlock(in, arenas.data(), arenas.size() * sizeof(GenImageInfo)))
        Die("failure to read arena info\n");
    CheckArenaTable(arenas, in->name);
    CheckDataInImage(arenas, in);
    rl.arenas = arenas.data();

    for (int g = 1; g <= rl.numGens; g++)
        ReadGeneration(in, &rl, heap, g);
    PlaceCodeObjects(&rl);

    for (int g = 0; g < heap->numGens; g++)
        for (int k : PointerArenas)
            if (ArenaHasTosp(heap->gen[g]->arena[k]))
                RelocateArena(&rl, heap->gen[g], k);
    CheckTargets(&rl);
    RelocateRoots(&rl, msp);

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
