// The objects of a heap image's arenas, walked for their starts, and the
// relocation of every word once every generation was read: one pass over
// the pointer-holding arenas, then the roots.  Each word becomes what it
// stands for in the new heap (RelocateWord), and what the collections rely
// on of the objects is checked on the way:
//  - a pointer names an object.  A pointer of one arena may name an object
//    of any other, also of one whose descriptors the reader has not walked
//    yet, so the relocation of the arenas only marks each pointer's target
//    in its arena's map of targets, while it walks the record and the
//    array arena object by object (the string arena is walked as it is
//    read); once every arena is relocated, before anything is read through
//    a pointer, every target must be an object start (CheckTargets).  The
//    roots are relocated last and checked against the starts at once;
//  - a record or a pair (immutable: no card map covers them, and no store
//    adds them to the store list) points into no younger generation, where
//    the first collection of that generation would leave the pointer at a
//    freed copy.  An array slot may, and its card is lowered to the
//    target's generation;
//  - a weak pointer targets no code object, whose liveness no collection
//    tells, and a nulled one holds unit;
//  - a sequence header lies over data of its kind that holds its length
//    (CheckHeaders, once the targets are known to be objects).
// A word that breaks any of these is fatal.
#include <bit>
#include <vector>

#include "bigobj.h"
#include "gc-internal.h"
#include "messages.h"
#include "ml-globals.h"
#include "object-starts.h"
#include "read-heap.h"
#include "runtime-globals.h"

namespace {

// ---- the objects of an arena ----

// Every object that the image puts in an arena must be one that the
// collections can copy: its descriptor has a tag of that arena, at least
// one data word (ObjDataWordsIn), and its data ends within the arena's
// data.  Pairs have no descriptors, and a word of a pair arena with a
// descriptor's low bits would pass for a pair's forward mark, so there
// only external words may have them.

// The writer's address of the word at p of the generation's arena k.
Word OldAddr(const ImageReloc* rl, const GenDesc* gen, int k, const Word* p)
{
    return rl->arenas[gen->genNum - 1].arena[k].baseAddr + ByteDiff(p, gen->arena[k]->tospBase);
}

[[noreturn]] void BadDescriptor(const ImageReloc* rl, const GenDesc* gen, int k, const Word* p)
{
    const ArenaInfo& ai = rl->arenas[gen->genNum - 1].arena[k];
    Die("bad descriptor %#lx @ %#lx in arena %d,%d [%#lx, +%#lx) of heap image \"%s\"", *p, OldAddr(rl, gen, k, p),
        gen->genNum, k, ai.baseAddr, ai.sizeB, rl->image);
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
        BadDescriptor(rl, gen, K, data + end);
}

inline bool IsPairWord(Word w) { return !IsDescriptor(w) || IsExternal(w); }

// ---- words ----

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

// A pointer w that the old map gives no arena: into a code object, or fatal.
Word RelocateCode(const ImageReloc* rl, Word w, int* gen)
{
    Word r = RelocateCodePtr(rl, w, gen);
    if (r != 0)
        return r;
    if (InRegion(rl, w))
        Die("unable to map big-object @ %#lx; index = %#lx, id = %#x in heap image \"%s\"\n", w,
            w >> BibopPageShift, unsigned(OldCodeAid), rl->image);
    NoPlace(rl, w);
}

// A relocated word and the generation of its target (RelocateWord's *gen).
struct Relocated {
    Word w;
    int gen;
};

// ---- the arenas ----

// Whether a target of generation t (0: no pointer into the image's heap)
// lies in a generation younger than g.
[[gnu::always_inline]] inline bool IsYounger(int t, int g) { return unsigned(t - 1) < unsigned(g - 1); }

[[noreturn, gnu::noinline]] void PointsYounger(const ImageReloc* rl, const GenDesc* gen, int k, const Word* p, int t)
{
    Die("word %#lx @ %#lx of an immutable object in arena %d,%d of heap image \"%s\" points into the younger "
        "generation %d",
        *p, OldAddr(rl, gen, k, p), gen->genNum, k, rl->image, t);
}

// Kept out of line so that the inline paths of RelocateFast stay small.
template <int K>
[[gnu::noinline]] Relocated RelocateSlow(const ImageReloc* rl, const GenDesc* gen, const Word* p)
{
    int t;
    Word r = RelocateWord(rl, *p, &t);
    if (K != ArrayIndex && IsYounger(t, gen->genNum))
        PointsYounger(rl, gen, K, p, t);
    return {r, t};
}

// RelocateWord for the word at p of the generation's arena K, with the
// common cases inline: a pointer into an arena of the image costs the old
// map's look-up, one entry of ranges, one range check and the mark of its
// target, which CheckTargets checks once every arena is relocated;
// anything else takes RelocateWord.  Outside the array arena, a pointer
// into a younger generation is fatal: there ranges are the generation's
// VisibleRanges, in which a younger generation's arenas are empty, so that
// such a pointer takes RelocateSlow, and the fast path tests nothing more.
template <int K>
[[gnu::always_inline]] inline Relocated RelocateFast(const ImageReloc* rl, const RelocRange* ranges,
                                                     const GenDesc* gen, const Word* p)
{
    Word w = *p;
    if (!IsBoxed(w)) {
        if (!IsExternal(w)) return {w, 0};
        if (ExternalIndex(w) < rl->numExterns) return {rl->externs[ExternalIndex(w)], 0};
        return RelocateSlow<K>(rl, gen, p);
    }
    if (w < AddrLimit) {
        AidT id = LookupAid(rl->oldMap, w);
        const RelocRange& r = ranges[id >> 8];
        uint64_t i = WordIndex(r, w);
        if (i < r.words) {
            r.targets[i >> 6] |= uint64_t(1) << (i & 63);
            return {w + uint64_t(r.delta), AidGen(id)};
        }
    }
    return RelocateSlow<K>(rl, gen, p);
}

// The ranges that the records and pairs of generation g may point into:
// rl's, those of the generations younger than g emptied.
std::vector<RelocRange> VisibleRanges(const ImageReloc* rl, int g)
{
    std::vector<RelocRange> t(rl->range, rl->range + 256);
    for (int e = 0; e < 256; e++)
        if (AidGen(AidT(e << 8)) < g)
            t[size_t(e)].words = 0;
    return t;
}

// The card of an array slot of generation g that now points into generation
// t is lowered to t when t is younger.
[[gnu::always_inline]] inline void LowerCard(DirtyVector* dv, const Word* slot, int t, int g)
{
    if (dv != nullptr && IsYounger(t, g)) {
        uint8_t& card = dv->cards[ByteDiff(slot, dv->baseAddr) >> CardShift];
        if (card > t)
            card = uint8_t(t);
    }
}

// The loops over an arena's words (RelocatePairs, RelocateObjects and
// MapStrings) are functions of their own: inlined into their caller, they
// kept their counters on the stack.
[[gnu::noinline]] void RelocatePairs(const ImageReloc* rl, const RelocRange* ranges, GenDesc* gen)
{
    ArenaDesc* a = gen->arena[PairIndex];
    for (Word* p = a->tospBase; p < a->nextw; p++) {
        if (!IsPairWord(*p))
            BadDescriptor(rl, gen, PairIndex, p);
        *p = RelocateFast<PairIndex>(rl, ranges, gen, p).w;
    }
}

// The special object of the array arena whose word is at p; specials are
// few, so this is out of line.
[[gnu::noinline]] void RelocateSpecial(const ImageReloc* rl, GenDesc* gen, Word* p)
{
    Descriptor d = p[-1];
    if (d == DescNulledWeak) {
        if (*p != MLUnit)
            Die("nulled weak pointer @ %#lx in heap image \"%s\" holds %#lx", OldAddr(rl, gen, ArrayIndex, p),
                rl->image, *p);
        return;
    }
    Relocated r = RelocateFast<ArrayIndex>(rl, rl->range, gen, p);
    if (d == DescWeak && r.gen > 0 && AidKind(AddrToAid(r.w)) == BigObjKind)
        Die("weak pointer @ %#lx in heap image \"%s\" targets code object %#lx", OldAddr(rl, gen, ArrayIndex, p),
            rl->image, *p);
    *p = r.w;
    LowerCard(gen->dirty, p, r.gen, gen->genNum);
}

// A sequence header of descriptor d at the image's address at, whose data
// and length words are the image's data and length, lies over no data of
// its kind and length.  Every word is the image's, so that the message is
// the same wherever the new heap lies.
[[noreturn, gnu::noinline]] void BadHeader(const ImageReloc* rl, Descriptor d, Word at, Word data, Word length)
{
    Die("sequence header %#lx @ %#lx in heap image \"%s\" lies over no data of its kind and length (data %#lx, "
        "length %#lx)",
        d, at, rl->image, data, length);
}

// The image's word for a word that the relocation made, for messages: a
// pointer into an arena moved with its arena, a code pointer with its code
// object, and a C address was an external word; any other word was kept.
Word ImageWord(const ImageReloc* rl, Word w)
{
    if (!IsBoxed(w))
        return w;
    AidT id = AddrToAid(w);
    if (IsArenaKind(AidKind(id)))
        return w - uint64_t(rl->delta[AidGen(id) - 1][ArenaIndexOf(AidKind(id))]);
    if (AidKind(id) == BigObjKind)
        return OldCodePtr(rl, w);
    for (uint32_t i = 0; i < rl->numExterns; i++)
        if (rl->externs[i] == w)
            return MakeExternal(i);
    return w;
}

// The sequence header at h of the generation's record arena when its data
// word names string data, as every byte vector's and real array's does:
// relocated and checked at once, since the string arenas were walked for
// their starts as they were read; false, h left as it was, for any other
// data word.  The data is read while the header is at hand, which a later
// pass over the headers would read again.
[[gnu::always_inline]] inline bool RelocateStringHeader(const ImageReloc* rl, const RelocRange* ranges,
                                                      const GenDesc* gen, Word* h)
{
    Word w = h[0];
    if (!IsBoxed(w) || w >= AddrLimit)
        return false;
    AidT id = LookupAid(rl->oldMap, w);
    if (AidKind(id) != StringKind)
        return false;
    const RelocRange& r = ranges[id >> 8];
    uint64_t i = WordIndex(r, w);
    if (i >= r.words || !IsObjectStart(r.starts, i))
        return false;
    const Word* data = PtrOf(w + uint64_t(r.delta));
    MLValue n = h[1];
    if ((n & 1) == 0 || INT_MLtoC(n) < 0 ||
        !SeqDataFits(h[-1], uint64_t(INT_MLtoC(n)), StringIndex, data[-1], reinterpret_cast<const uint8_t*>(data)))
        [[unlikely]]
        BadHeader(rl, h[-1], OldAddr(rl, gen, RecordIndex, h), w, n);
    h[0] = PtrToML(data);
    return true;
}

// Object by object, each descriptor checked and kept, its data words
// relocated; the arena's kind is a constant so that the record arena's
// loop carries no card-map test.  The record arena's sequence headers
// over string data are checked as they are relocated, the others gathered
// for CheckHeaders.
template <int K>
[[gnu::noinline]] void RelocateObjects(const ImageReloc* rl, const RelocRange* ranges, GenDesc* gen,
                                       std::vector<Word*>* headers)
{
    DirtyVector* dv = gen->dirty;
    int g = gen->genNum;
    WalkArena<K>(rl, gen, [rl, ranges, gen, dv, g, headers](Word* p, uint64_t len) __attribute__((always_inline)) {
        uint32_t tag = GetDescTag(p[-1]);
        if (K == RecordIndex && tag != TagRecord) {
            if (RelocateStringHeader(rl, ranges, gen, p))
                return;
            headers->push_back(p);
        }
        if (K == ArrayIndex && tag == TagSpecial) {
            RelocateSpecial(rl, gen, p);
            return;
        }
        for (Word* end = p + len; p < end; p++) {
            Relocated r = RelocateFast<K>(rl, ranges, gen, p);
            *p = r.w;
            if (K == ArrayIndex)
                LowerCard(dv, p, r.gen, g);
        }
    });
}

// The generation's record, pair and array arenas, the records and pairs
// seeing only the arenas of their generation and older ones.
void RelocateGeneration(const ImageReloc* rl, GenDesc* gen, std::vector<Word*>* headers)
{
    std::vector<RelocRange> visible = VisibleRanges(rl, gen->genNum);
    if (ArenaHasTosp(gen->arena[RecordIndex]))
        RelocateObjects<RecordIndex>(rl, visible.data(), gen, headers);
    if (ArenaHasTosp(gen->arena[PairIndex]))
        RelocatePairs(rl, visible.data(), gen);
    if (ArenaHasTosp(gen->arena[ArrayIndex]))
        RelocateObjects<ArrayIndex>(rl, rl->range, gen, headers);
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

// Whether the header at h lies over data of its kind with room for its
// length.  Its data word names an object (CheckTargets): of an arena, or a
// code object, which a byte vector may lie over (the code of "mkCodeObj"),
// fitting the object's bytes from its data on as it would fit raw data.
bool HeaderFitsItsData(const Word* h)
{
    MLValue data = h[0], n = h[1];
    if (!IsBoxed(data) || (n & 1) == 0 || INT_MLtoC(n) < 0)
        return false;
    uint64_t len = uint64_t(INT_MLtoC(n));
    AidT id = AddrToAid(data);
    if (AidKind(id) == BigObjKind) {
        const BigObjDesc* d = AddrToBigObjDesc(data);
        return h[-1] == DescString &&
               ByteVectorFits(len, d->sizeB - ByteDiff(PtrOf(data), d->obj), PtrOf<const uint8_t>(data));
    }
    if (!IsArenaKind(AidKind(id)))
        return false;
    int k = ArenaIndexOf(AidKind(id));
    Descriptor dd = k == PairIndex ? DescPair : PtrOf(data)[-1];
    return SeqDataFits(h[-1], len, k, dd, PtrOf<const uint8_t>(data));
}

void CheckHeaders(const ImageReloc* rl, const std::vector<Word*>& headers)
{
    for (const Word* h : headers)
        if (!HeaderFitsItsData(h))
            BadHeader(rl, h[-1], ImageWord(rl, PtrToML(h)), ImageWord(rl, h[0]), ImageWord(rl, h[1]));
}

void RelocateRoots(const ImageReloc* rl, MLState* msp)
{
    auto relocate = [rl](MLValue* r) { *r = RepairWord(rl, *r); };
    for (MLValue* r : {&_PervStruct.word, &RunTimeCompUnit, &_MLSignalHandler.word})
        relocate(r);
    ForEachRootRegister(msp, relocate);
}

}  // namespace

[[gnu::noinline]] void MapStrings(const ImageReloc* rl, const GenDesc* gen)
{
    WalkArena<StringIndex>(rl, gen, [](Word*, uint64_t) __attribute__((always_inline)) {});
}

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
    if (id == AidUnmapped)
        return RelocateCode(rl, w, gen);
    // The old map names arenas of the image only.
    int g = AidGen(id), k = ArenaIndexOf(AidKind(id));
    const ArenaInfo& ai = rl->arenas[g - 1].arena[k];
    if (w < ai.baseAddr || w - ai.baseAddr >= ai.sizeB)
        NoPlace(rl, w);
    if (!AtObject(rl->range[id >> 8], w))
        NoObject(rl, w, g, k);
    *gen = g;
    return w + uint64_t(rl->delta[g - 1][k]);
}

void RelocateHeap(const ImageReloc* rl, HeapDesc* heap, MLState* msp)
{
    std::vector<Word*> headers;
    for (int g = 0; g < heap->numGens; g++)
        RelocateGeneration(rl, heap->gen[g], &headers);
    CheckTargets(rl);
    CheckHeaders(rl, headers);
    RelocateRoots(rl, msp);
}
