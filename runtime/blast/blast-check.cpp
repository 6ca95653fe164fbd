// The consistency check of a boxed blast's data, which come from files
// and peers, made in the pass that copies them into the heap and relocates
// them: every word relocated is an external word with an index inside the
// table or a BlastAddress of an object start, and every descriptor is one
// the collector handles, so the objects that BlastIn adds to generation 1
// keep the heap sound.  The check reads the blast, never the copies.
#include "blast-check.h"

#include <cstring>

#include "blast.h"
#include "gc-internal.h"
#include "object-starts.h"

namespace {

constexpr int NoArena = -1;

// Word i of a blast's data, which need not be word-aligned in the blast.
inline Word SrcWord(const uint8_t* src, uint64_t i)
{
    Word w;
    memcpy(&w, src + i * WordSzB, WordSzB);
    return w;
}

// ---- objects ----

bool IsStart(const BlastArena& a, uint64_t i) { return IsObjectStart(a.starts.data(), i); }

// The object starts of arena k.  Every pair of the pair data starts at an
// even word, which needs no map.
bool FindObjects(BlastArena& a, int k)
{
    if (k == PairIndex) return true;
    uint64_t n = a.sizeB / WordSzB;
    a.starts.assign(StartMapWords(n), 0);
    return MapObjectStarts(k, n, [&a](uint64_t i) { return SrcWord(a.src, i); }, a.starts.data()) == n;
}

// ---- words ----

// The arena of the object that a BlastAddress names, or NoArena.
int TargetArena(const BlastData* d, Word w)
{
    int k = BlastAddrArena(w);
    uint64_t off = BlastAddrOffset(w);
    if (k >= NumArenas || !d->arena[k].present) return NoArena;
    const BlastArena& a = d->arena[k];
    if (off % WordSzB != 0 || off >= a.sizeB) return NoArena;
    if (k == PairIndex ? off % (2 * WordSzB) != 0 : !IsStart(a, off / WordSzB)) return NoArena;
    return k;
}

// What the check of a word needs, in locals for the loops: each arena's
// size (0 when absent), base and object starts, and the externs.
struct Targets {
    uint64_t sizeB[NumArenas];
    Word base[NumArenas];
    const uint64_t* starts[NumArenas];
    const Word* externs;
    uint32_t numExterns;

    explicit Targets(const BlastData* d) : externs(d->externs), numExterns(d->numExterns)
    {
        for (int k = 0; k < NumArenas; k++) {
            const BlastArena& a = d->arena[k];
            sizeB[k] = a.present ? a.sizeB : 0;
            base[k] = PtrToML(a.base);
            starts[k] = a.starts.data();
        }
    }

    // The address of the object that BlastAddress w names (TargetArena),
    // or 0 when it names none.
    [[gnu::always_inline]] Word Target(Word w) const
    {
        uint64_t k = uint64_t(BlastAddrArena(w));
        if (k >= NumArenas) return 0;
        uint64_t off = BlastAddrOffset(w);
        if (off >= sizeB[k] || off % WordSzB != 0) return 0;
        uint64_t i = off / WordSzB;
        bool start = k == PairIndex ? i % 2 == 0 : IsObjectStart(starts[k], i);
        return start ? base[k] + off : 0;
    }

    // Checks a word of the record, pair or array data and stores it,
    // relocated, at p.  A pair's first word never looks like a forward mark
    // (low bits 10), which no ML value has.
    [[gnu::always_inline]] bool CheckAndCopy(Word w, Word* p, bool pairHead) const
    {
        if (w & 1) {
            *p = w;
            return true;
        }
        if (IsExternal(w)) {
            if (ExternalIndex(w) >= numExterns) return false;
            *p = externs[ExternalIndex(w)];
            return true;
        }
        if (IsDescriptor(w)) {
            *p = w;
            return !pairHead;
        }
        Word r = Target(w);
        *p = r;
        return r != 0;
    }
};

Descriptor DescOfTarget(const BlastData* d, int k, Word w)
{
    if (k == PairIndex) return DescPair;
    return SrcWord(d->arena[k].src, BlastAddrOffset(w) / WordSzB - 1);
}

// A sequence header {data, tagged length} over data of its kind, with
// room for the length (SeqDataFits).
bool HeaderConsistent(const BlastData* d, Descriptor hd, const uint8_t* src)
{
    Word h0 = SrcWord(src, 0), h1 = SrcWord(src, 1);
    int k = IsBoxed(h0) ? TargetArena(d, h0) : NoArena;
    if (k == NoArena || (h1 & 1) == 0 || int64_t(h1) < 0) return false;
    const uint8_t* bytes = d->arena[k].src + BlastAddrOffset(h0);
    return SeqDataFits(hd, uint64_t(INT_MLtoC(h1)), k, DescOfTarget(d, k, h0), bytes);
}

bool CheckAndCopyPairs(const BlastData* d)
{
    const Targets t(d);
    const BlastArena& a = d->arena[PairIndex];
    const uint8_t* src = a.src;
    Word* p = a.base;
    for (Word* end = p + a.sizeB / WordSzB; p < end; p += 2, src += 2 * WordSzB) {
        PrefetchCopyArea(p);
        if (!t.CheckAndCopy(SrcWord(src, 0), p, true) || !t.CheckAndCopy(SrcWord(src, 1), p + 1, false)) return false;
    }
    return true;
}

bool CheckAndCopyObjects(const BlastData* d, int k)
{
    const Targets t(d);
    const BlastArena& a = d->arena[k];
    uint64_t words = a.sizeB / WordSzB;
    Word* p = a.base;
    for (uint64_t i = 0; i < words;) {
        Descriptor desc = SrcWord(a.src, i++);
        p[0] = desc;
        uint64_t n = ObjDataWordsIn(k, desc);
        if (k == RecordIndex && GetDescTag(desc) != TagRecord && !HeaderConsistent(d, desc, a.src + i * WordSzB))
            return false;
        if (desc == DescNulledWeak && SrcWord(a.src, i) != MLUnit) return false;
        PrefetchCopyArea(a.base + i);
        for (uint64_t e = i + n; i < e; i++)
            if (!t.CheckAndCopy(SrcWord(a.src, i), a.base + i, false)) return false;
        p = a.base + i;
    }
    return true;
}

}  // namespace

bool CheckAndCopyBlastData(BlastData* d)
{
    for (int k = 0; k < NumArenas; k++)
        if (d->arena[k].present && !FindObjects(d->arena[k], k)) return false;
    if (d->arena[RecordIndex].present && !CheckAndCopyObjects(d, RecordIndex)) return false;
    if (d->arena[PairIndex].present && !CheckAndCopyPairs(d)) return false;
    const BlastArena& strings = d->arena[StringIndex];
    if (strings.present) memcpy(strings.base, strings.src, strings.sizeB);
    if (d->arena[ArrayIndex].present && !CheckAndCopyObjects(d, ArrayIndex)) return false;
    return true;
}

bool BlastRootConsistent(const BlastData* d, uint64_t root)
{
    if (IsExternal(root)) return ExternalIndex(root) < d->numExterns;
    return IsBoxed(root) && TargetArena(d, root) != NoArena;
}
