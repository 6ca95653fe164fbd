// The collector's own interfaces, and the rules that its collections
// (minor, major and blast) share.
//
// A root table is a nullptr-terminated array of addresses of words that
// hold ML values; a collection reads each word and writes back the moved
// value.
#pragma once

#include <cstring>

#include "heap.h"
#include "ml-state.h"

constexpr int MaxRoots = 34;  // terminator included
constexpr int MaxExtraRoots = 15;

void MinorGC(MLState* msp, MLValue** roots);
Word* MinorGC_ForwardObj(GenDesc* gen1, Word* obj);

void MajorGC(MLState* msp, MLValue** roots, int level);
int Flip(HeapDesc* heap, int level);
Word* MajorGC_ForwardObj(HeapDesc* heap, AidT maxAid, Word* obj, AidT id);

void NewDirtyVector(GenDesc* gen);
void ScanWeakPtrs(HeapDesc* heap);

// Whether the generation's to-spaces lie in a memory object that its last
// NewGeneration mapped afresh, none of whose pages is present yet, rather
// than one taken from its cache.
bool ToSpaceIsFresh(const GenDesc* gen);

inline bool InAllocSpace(const HeapDesc* heap, MLValue w)
{
    return IsBoxed(w) && w - reinterpret_cast<uint64_t>(heap->allocBase) < heap->allocSzB;
}

inline uint64_t ByteDiff(const Word* hi, const Word* lo)
{
    return uint64_t(reinterpret_cast<const char*>(hi) - reinterpret_cast<const char*>(lo));
}

// ---- ages ----
// Objects below an arena's oldTop are old: the next collection of their
// generation promotes them.  Right after a collection of generation g
// everything in its to-spaces is old, except in the oldest generation,
// whose objects stay in it: there nothing is (oldTop = tospBase).
inline void MarkCollectedOld(ArenaDesc* a, bool oldestGen)
{
    if (!ArenaHasTosp(a)) a->oldTop = nullptr;
    else a->oldTop = oldestGen ? a->tospBase : a->nextw;
}

// The code objects of a collected generation that stay in it age with the
// arena objects beside it: they become old, so that the next collection
// promotes them together with the old objects that may reference them (an
// immutable object of an older generation must never point at a younger
// code object, which no card records).  In the oldest generation they stay
// young, as everything there does.
inline uint8_t KeptBigObjState(bool oldestGen) { return oldestGen ? BOYoung : BOOld; }

// ---- the pair forward mark ----
// A pair in a pair arena has no descriptor to hold a forward mark, so a
// collection that copies it marks its first word instead: the copy's
// address + 2.  The low bits 10 are those of a descriptor, which no ML
// value has, so the mark cannot be mistaken for a field.  The major
// collection, the blast collection and the weak-pointer resolution read
// it; the minor collection never meets one, as the pairs it copies come
// from the allocation space with descriptors.
inline bool IsForwardedPair(const Word* pair) { return IsDescriptor(pair[0]); }
inline Word* ForwardedPairCopy(const Word* pair) { return PtrOf(pair[0] - 2); }
inline void MarkPairForwarded(Word* pair, const Word* copy) { pair[0] = PtrToML(copy) + 2; }

// ---- the page of the last look-up ----
// The addresses that a scan meets one after the other mostly lie on one
// page: the cursor keeps the last page with its identifier, so that such
// an address costs a comparison instead of the two dependent loads of the
// page map.  Valid while the map does not change, as during a sweep of the
// major collection or while an image or a blast is written.
struct PageCursor {
    uint64_t page = ~uint64_t(0);
    AidT id = AidUnmapped;

    // True when addr's page is not the last one, which it becomes.
    [[gnu::always_inline]] bool Move(Bibop bibop, uint64_t addr)
    {
        uint64_t pg = addr >> BibopPageShift;
        if (pg == page) return false;
        page = pg;
        id = LookupAid(bibop, addr);
        return true;
    }
    [[gnu::always_inline]] AidT Lookup(Bibop bibop, uint64_t addr)
    {
        Move(bibop, addr);
        return id;
    }
};

// ---- external words ----
// The C addresses that the words of an image or a blast hold are few, and
// most such words hold one of a handful: a small direct-mapped cache of the
// registered ones and their external words spares the export table's
// look-up for them.
struct ExternCache {
    static constexpr int Size = 16;
    Word addr[Size] = {};
    Word external[Size] = {};

    static int Slot(Word a) { return int((a >> 3) & (Size - 1)); }
    // The external word of a cached address, or 0 (which no external word is).
    Word Find(Word a) const { return addr[Slot(a)] == a ? external[Slot(a)] : 0; }
    void Put(Word a, Word x)
    {
        if (x == MLUnit) return;  // not registered: looked up, and reported, each time
        addr[Slot(a)] = a;
        external[Slot(a)] = x;
    }
};

inline uint64_t RoundToPages(uint64_t szB) { return (szB + BibopPageSzB - 1) & ~(BibopPageSzB - 1); }

// ---- copying ----

// Copies go to the cold end of a to-space, and a store that misses waits
// for its line: every copy asks for the line this far ahead of its arena's
// allocation pointer, so that the lines are on their way before the copies
// reach them.  A prefetch never faults, also past the end of a space.
constexpr size_t CopyPrefetchWords = 128;  // 1 KiB

inline void PrefetchCopyArea(const Word* nextw) { __builtin_prefetch(nextw + CopyPrefetchWords, 1); }

// Copies n words between objects of different spaces.  Up to eight words
// take two fixed-size moves whose ranges overlap in the middle, with no
// loop; larger objects go to memcpy.
inline void CopyWords(Word* __restrict dst, const Word* __restrict src, size_t n)
{
    if (n <= 2) {
        if (n >= 1) dst[0] = src[0];
        if (n == 2) dst[1] = src[1];
    } else if (n <= 4) {
        memcpy(dst, src, 2 * WordSzB);
        memcpy(dst + n - 2, src + n - 2, 2 * WordSzB);
    } else if (n <= 8) {
        memcpy(dst, src, 4 * WordSzB);
        memcpy(dst + n - 4, src + n - 4, 4 * WordSzB);
    } else {
        memcpy(dst, src, n * WordSzB);
    }
}

// Leaves a forward pointer to the copy in a copied object that has a
// descriptor.
inline void SetForward(Word* obj, const Word* copy)
{
    obj[-1] = DescForward;
    obj[0] = PtrToML(copy);
}

// Copies the descriptor d and n data words of obj to next, which it
// advances past the copy, and leaves a forward pointer; returns the copy's
// first data word.  next is an arena's allocation pointer, or a copy of it
// that the collection holds in a register.  This and CopyPairAt are plain
// inline functions, which GCC inlines anyway: marked always_inline, they
// lost the prefetch in the collections they were inlined into.
inline Word* CopyObjAt(Word*& next, Word* obj, Descriptor d, size_t n)
{
    Word* p = next;
    PrefetchCopyArea(p);
    p[0] = d;
    CopyWords(p + 1, obj, n);
    next = p + n + 1;
    SetForward(obj, p + 1);
    return p + 1;
}

inline Word* CopyObj(ArenaDesc* a, Word* obj, size_t n) { return CopyObjAt(a->nextw, obj, obj[-1], n); }

// Copies the two words of the pair obj to next, which it advances past the
// copy; returns the copy.  The caller leaves the forward mark that obj's
// space takes: a forward pointer over a pair of the allocation space,
// which has a descriptor, the pair forward mark over one of a pair arena.
inline Word* CopyPairAt(Word*& next, const Word* obj)
{
    Word* p = next;
    PrefetchCopyArea(p);
    p[0] = obj[0];
    p[1] = obj[1];
    next = p + 2;
    return p;
}

// ---- objects that no collection can copy ----
// A tag that no object of its space may have, or a special object of no
// known kind, means a broken heap: the collection stops the process with
// the object and its descriptor.  `where` names the space: "object" for
// the allocation space, else the arena (ArenaKindName).  The minor and
// the major collection print both as pointers, the blast collection as
// hexadecimal words (which differ for a zero descriptor).  Not marked
// cold: noreturn already keeps the calls off the fast paths, and GCC
// allocates the minor collection's registers worse around cold calls.
enum class DieForm { Pointer, Word };
[[noreturn]] void DieBadObject(const char* where, const Word* obj, Descriptor d, DieForm form = DieForm::Pointer);
[[noreturn]] void DieBadSpecial(const Word* obj, Descriptor d);

constexpr const char* ArenaKindName(int kind)
{
    switch (kind) {
    case RecordKind: return "record";
    case PairKind: return "pair";
    case StringKind: return "string";
    default: return "array";
    }
}

// Copies the weak pointer obj to p as a chained copy on the heap's weak
// list: descriptor word = previous head | 1, data word = target | 1, so
// that no scan follows either; ScanWeakPtrs resolves the chain.  Returns
// the copy's data word; the copy takes two words.
inline Word* ChainWeakAt(HeapDesc* heap, Word* p, Word* obj)
{
    p[0] = PtrToML(heap->weakList) | 1;
    p[1] = obj[0] | 1;
    heap->weakList = p;
    SetForward(obj, p + 1);
    return p + 1;
}

inline Word* ChainWeak(HeapDesc* heap, ArenaDesc* a, Word* obj)
{
    Word* p = ChainWeakAt(heap, a->nextw, obj);
    a->nextw = p + 1;
    return p;
}
