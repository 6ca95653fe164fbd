// The consistency check of a boxed blast's data, which come from files
// and peers.  Relocation trusts what passes it: every word it rewrites is
// an external word with an index inside the table or a BlastAddress of an
// object start, and every descriptor is one the collector handles, so the
// objects that BlastIn adds to generation 1 keep the heap sound.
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

bool FindObjects(BlastArena& a, int k)
{
    uint64_t n = a.sizeB / WordSzB;
    a.starts.assign(n, false);
    if (k == PairIndex) {
        for (uint64_t i = 0; i < n; i += 2) a.starts[i] = true;
        return true;
    }
    for (uint64_t i = 0; i < n;) {
        uint64_t len = ObjWords(k, a.base[i]);
        if (len == 0 || len > n - i - 1) return false;
        a.starts[i + 1] = true;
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
    if (off % WordSzB != 0 || off >= a.sizeB || !a.starts[off / WordSzB]) return NoArena;
    return k;
}

// A word of the record, pair or array data.  A pair's first word never
// looks like a forward mark (low bits 10), which no ML value has.
bool WordConsistent(const BlastData* d, Word w, bool pairHead)
{
    if (w & 1) return true;
    if (IsExternal(w)) return ExternalIndex(w) < d->numExterns;
    if (IsDescriptor(w)) return !pairHead;
    return TargetArena(d, w) != NoArena;
}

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

bool PairsConsistent(const BlastData* d)
{
    const BlastArena& a = d->arena[PairIndex];
    for (uint64_t i = 0; i < a.sizeB / WordSzB; i++)
        if (!WordConsistent(d, a.base[i], i % 2 == 0)) return false;
    return true;
}

bool ObjectConsistent(const BlastData* d, int k, Descriptor desc, const Word* p, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++)
        if (!WordConsistent(d, p[i], false)) return false;
    if (k == RecordIndex && GetDescTag(desc) != TagRecord) return HeaderConsistent(d, desc, p);
    if (desc == DescNulledWeak) return p[0] == MLUnit;
    return true;
}

bool ObjectsConsistent(const BlastData* d, int k)
{
    const BlastArena& a = d->arena[k];
    uint64_t n = a.sizeB / WordSzB;
    for (uint64_t i = 0; i < n;) {
        Descriptor desc = a.base[i];
        uint64_t len = ObjWords(k, desc);
        if (!ObjectConsistent(d, k, desc, a.base + i + 1, len)) return false;
        i += len + 1;
    }
    return true;
}

}  // namespace

bool BlastDataConsistent(BlastData* d)
{
    for (int k = 0; k < NumArenas; k++)
        if (d->arena[k].present && !FindObjects(d->arena[k], k)) return false;
    if (d->arena[RecordIndex].present && !ObjectsConsistent(d, RecordIndex)) return false;
    if (d->arena[PairIndex].present && !PairsConsistent(d)) return false;
    if (d->arena[ArrayIndex].present && !ObjectsConsistent(d, ArrayIndex)) return false;
    return true;
}

bool BlastRootConsistent(const BlastData* d, uint64_t root)
{
    if (IsExternal(root)) return ExternalIndex(root) < d->numExterns;
    return IsBoxed(root) && TargetArena(d, root) != NoArena;
}
