// The consistency check of a boxed blast's data, which come from files
// and peers, and their relocation in the same pass: every word relocated
// is an external word with an index inside the table or a BlastAddress of
// an object start, and every descriptor is one the collector handles, so
// the objects that BlastIn adds to generation 1 keep the heap sound.
//
// The check of a word reads, besides the word, only descriptors and the
// bytes of the string data, which relocation never changes; a sequence
// header is checked before its own words are relocated.
#include "blast-check.h"

#include "blast.h"

namespace {

constexpr int NoArena = -1;

// ---- objects ----

// Data words of an object of descriptor d in arena k; 0 when it cannot
// lie there.
uint64_t ObjWords(int k, Descriptor d)
{
    if (!IsDescriptor(d)) return 0;
    uint32_t tag = GetDescTag(d);
    uint64_t len = GetDescLen(d);
    switch (k) {
    case RecordIndex:
        if (tag == TagRecord) return len;
        if (d == DescPolyVec || d == DescString || d == DescPolyArr || d == DescWord8Arr || d == DescRealArr)
            return 2;
        return 0;
    case StringIndex: return tag == TagRaw || tag == TagRaw64 ? len : 0;
    case ArrayIndex:
        if (tag == TagArrayData) return len;
        return tag == TagSpecial && len <= SpecialNulledWeak ? 1 : 0;
    default: return 0;
    }
}

bool IsStart(const BlastArena& a, uint64_t i) { return (a.starts[i >> 6] >> (i & 63)) & 1; }

// The object starts of arena k.  Every pair of the pair data starts at an
// even word, which needs no map.
bool FindObjects(BlastArena& a, int k)
{
    if (k == PairIndex) return true;
    uint64_t n = a.sizeB / WordSzB;
    a.starts.assign((n + 63) / 64, 0);
    for (uint64_t i = 0; i < n;) {
        uint64_t len = ObjWords(k, a.base[i]);
        if (len == 0 || len > n - i - 1) return false;
        a.starts[(i + 1) >> 6] |= uint64_t(1) << ((i + 1) & 63);
        i += len + 1;
    }
    return true;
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
        bool start = k == PairIndex ? i % 2 == 0 : ((starts[k][i >> 6] >> (i & 63)) & 1) != 0;
        return start ? base[k] + off : 0;
    }

    // Checks a word of the record, pair or array data and relocates it.  A
    // pair's first word never looks like a forward mark (low bits 10),
    // which no ML value has.
    [[gnu::always_inline]] bool CheckAndRelocate(Word* p, bool pairHead) const
    {
        Word w = *p;
        if (w & 1) return true;
        if (IsExternal(w)) {
            if (ExternalIndex(w) >= numExterns) return false;
            *p = externs[ExternalIndex(w)];
            return true;
        }
        if (IsDescriptor(w)) return !pairHead;
        Word r = Target(w);
        *p = r;
        return r != 0;
    }
};

Descriptor DescOfTarget(const BlastData* d, int k, Word w)
{
    if (k == PairIndex) return DescPair;
    return d->arena[k].base[BlastAddrOffset(w) / WordSzB - 1];
}

// A sequence header {data, tagged length} over data of its kind, with
// room for the length.  A byte vector's data is raw (socket addresses are
// TagRaw64) and may be full to its last byte (received bytes, code vectors);
// where it is not, a zero byte follows the last one, as every producer
// leaves it.
bool HeaderConsistent(const BlastData* d, Descriptor hd, const Word* h)
{
    int k = IsBoxed(h[0]) ? TargetArena(d, h[0]) : NoArena;
    if (k == NoArena || (h[1] & 1) == 0 || int64_t(h[1]) < 0) return false;
    Descriptor dd = DescOfTarget(d, k, h[0]);
    uint64_t words = GetDescLen(dd), len = uint64_t(INT_MLtoC(h[1]));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d->arena[k].base) + BlastAddrOffset(h[0]);
    switch (hd) {
    case DescString:
        return k == StringIndex && (GetDescTag(dd) == TagRaw || GetDescTag(dd) == TagRaw64) && len <= 8 * words &&
               (len == 8 * words || bytes[len] == 0);
    case DescWord8Arr: return k == StringIndex && GetDescTag(dd) == TagRaw && len <= 8 * words;
    case DescRealArr: return k == StringIndex && GetDescTag(dd) == TagRaw64 && len <= words;
    case DescPolyVec: return (k == RecordIndex || k == PairIndex) && GetDescTag(dd) == TagRecord && len <= words;
    case DescPolyArr: return k == ArrayIndex && GetDescTag(dd) == TagArrayData && len <= words;
    default: return false;
    }
}

bool CheckAndRelocatePairs(const BlastData* d)
{
    const Targets t(d);
    Word* p = d->arena[PairIndex].base;
    Word* end = p + d->arena[PairIndex].sizeB / WordSzB;
    for (; p < end; p += 2)
        if (!t.CheckAndRelocate(p, true) || !t.CheckAndRelocate(p + 1, false)) return false;
    return true;
}

bool CheckAndRelocateObjects(const BlastData* d, int k)
{
    const Targets t(d);
    Word* p = d->arena[k].base;
    Word* end = p + d->arena[k].sizeB / WordSzB;
    while (p < end) {
        Descriptor desc = *p++;
        uint64_t n = ObjWords(k, desc);
        if (k == RecordIndex && GetDescTag(desc) != TagRecord && !HeaderConsistent(d, desc, p)) return false;
        if (desc == DescNulledWeak && p[0] != MLUnit) return false;
        for (Word* q = p + n; p < q; p++)
            if (!t.CheckAndRelocate(p, false)) return false;
    }
    return true;
}

}  // namespace

bool CheckAndRelocateBlastData(BlastData* d)
{
    for (int k = 0; k < NumArenas; k++)
        if (d->arena[k].present && !FindObjects(d->arena[k], k)) return false;
    if (d->arena[RecordIndex].present && !CheckAndRelocateObjects(d, RecordIndex)) return false;
    if (d->arena[PairIndex].present && !CheckAndRelocatePairs(d)) return false;
    if (d->arena[ArrayIndex].present && !CheckAndRelocateObjects(d, ArrayIndex)) return false;
    return true;
}

bool BlastRootConsistent(const BlastData* d, uint64_t root)
{
    if (IsExternal(root)) return ExternalIndex(root) < d->numExterns;
    return IsBoxed(root) && TargetArena(d, root) != NoArena;
}
