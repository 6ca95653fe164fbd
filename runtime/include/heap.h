// The heap: allocation space, generations of four copying arenas, big-object
// regions, and the page map that names the space of every address.
//
// Between collections:
//  - every space (allocation space, to-space, big-object region) is a whole
//    number of 256 KiB pages inside a memory object, so one page-map entry
//    describes one page completely;
//  - a to-space's pages carry its arena id, the allocation space's pages 0,
//    a big-object region's pages (minGen << 12) | 0x800 (| 0x801 on the
//    first), every other address 0xffff;
//  - nothing outside the allocation space points into it except through the
//    store list and the ML state's registers;
//  - every to-space of the pair arena starts with two words holding 1.
//
// runtime/heap holds the heap's code: its creation and parameters, the page
// map, generations and their to-spaces, memory objects, big objects and
// code objects, and the allocation of ML objects by the runtime's own code
// (ml-alloc.h, heap-alloc.h).  The collections are in runtime/gc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ml-base.h"

struct MLState;

constexpr int MaxNumGens = 14;
constexpr int NumArenas = 4;

// Arena indexes within a generation, and the page-map kinds.
enum ArenaIndex { RecordIndex = 0, PairIndex = 1, StringIndex = 2, ArrayIndex = 3 };
enum ArenaKind { RecordKind = 1, PairKind = 2, StringKind = 3, ArrayKind = 4, BigObjKind = 8 };

constexpr bool IsArenaKind(int kind) { return kind >= RecordKind && kind <= ArrayKind; }
// The index within its generation of the arena of an arena kind, and the
// kind of the arena of an index.
constexpr int ArenaIndexOf(int kind) { return kind - RecordKind; }
constexpr int ArenaKindOf(int index) { return index + RecordKind; }
static_assert(ArenaIndexOf(RecordKind) == RecordIndex && ArenaIndexOf(PairKind) == PairIndex &&
              ArenaIndexOf(StringKind) == StringIndex && ArenaIndexOf(ArrayKind) == ArrayIndex);

// ---- the shape of an object ----
// An object's descriptor says which arena holds it and how many data words
// follow the descriptor.  Records (pairs too while they are in the
// allocation space), array data and raw data have as many as the length
// field says; the headers of vectors and arrays have two, the data and the
// tagged length; special objects have one, and their length field is their
// SpecialKind (or no kind, in a broken heap).  Pairs in a pair arena have
// no descriptor at all.  The minor, the major and the blast collection,
// and the image and blast readers (ObjDataWordsIn, object-starts.h), read
// descriptors through ByObjShape, so that this is written once.
//
// Calls, and returns what it returns:
//  - onObj(ArenaConst<index>(), n) for an object of the arena of that
//    index with n data words;
//  - onSpecial(len) for a special object (arena ArrayIndex, one word),
//    with its whole length field, which the caller checks for a kind;
//  - onForward() for a forward mark (TagForward);
//  - onBad(tag) for a tag that no object has.
// The arena index is a constant of the type, so that a caller whose
// allocation pointers are locals indexed by arena keeps them in registers;
// the forward mark has a case of its own, so that the switch is one jump
// through a table of all 32 tags.  A collection marks every callback
// always_inline, onBad too, or its captures are stored before each jump.
template <int Index>
using ArenaConst = std::integral_constant<int, Index>;

template <typename OnObj, typename OnSpecial, typename OnForward, typename OnBad>
[[gnu::always_inline]] inline decltype(auto) ByObjShape(Descriptor d, OnObj onObj, OnSpecial onSpecial,
                                                        OnForward onForward, OnBad onBad)
{
    uint32_t tag = GetDescTag(d);
    switch (tag) {
    case TagRecord: return onObj(ArenaConst<RecordIndex>(), size_t(GetDescLen(d)));
    case TagVectorHeader:
    case TagArrayHeader: return onObj(ArenaConst<RecordIndex>(), size_t(2));
    case TagArrayData: return onObj(ArenaConst<ArrayIndex>(), size_t(GetDescLen(d)));
    case TagRaw:
    case TagRaw64: return onObj(ArenaConst<StringIndex>(), size_t(GetDescLen(d)));
    case TagSpecial: return onSpecial(GetDescLen(d));
    case TagForward: return onForward();
    default: return onBad(tag);
    }
}

// ---- heap parameters ----
constexpr uint64_t DfltAllocSzB = 0x80000;   // 512 KiB
constexpr uint64_t MinAllocSzB = 0x20000;    // 128 KiB
constexpr int DfltNumGens = 5;
constexpr int DfltCacheGen = 2;

// The limit pointer lies this far below the end of the allocation space; a
// C function may build this much minus 1 KiB at the allocation pointer.
constexpr uint64_t AllocSlopSzB = 9216;
constexpr uint64_t CCallRoomSzB = 8192;
// Objects of at most this many data words are made at the allocation pointer.
constexpr uint64_t SmallObjMaxWords = 512;

struct HeapParams {
    uint64_t allocSzB;  // 0: default
    int32_t numGens;    // -1: default
    int32_t cacheGen;   // -1: default
};

// ---- memory objects ----
constexpr uint64_t MemObjAlignB = 0x40000;  // 256 KiB

// n rounded up to a multiple of unit.
constexpr uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

struct MemObj {
    Word* base;         // 256 KiB-aligned
    uint64_t sizeB;     // multiple of 256 KiB
    void* mapBase;
    uint64_t mapSizeB;
};

void MEM_InitMemory();
MemObj* MEM_AllocMemObj(uint64_t szB);
void MEM_FreeMemObj(MemObj* m);
// Whether a memory object of szB bytes can be mapped now: maps one and
// releases it, quietly.
bool MEM_CanMap(uint64_t szB);
uint64_t MEM_GetVMSize();  // KiB
// Makes the pages of a range of a memory object present ahead of writes
// to all of it (huge pages for a large range); best effort.
void MEM_FaultIn(void* base, uint64_t szB);
extern uint64_t VMSizeB;

// ---- page map ----
constexpr int BibopPageShift = 18;
constexpr uint64_t BibopPageSzB = uint64_t(1) << BibopPageShift;
constexpr int BibopL1Shift = 32;
constexpr size_t BibopL1Size = 65536;
constexpr size_t BibopL2Size = 16384;

using AidT = uint16_t;
constexpr AidT AidNew = 0;          // the allocation space
constexpr AidT AidUnmapped = 0xffff;

struct BibopL2 {
    AidT page[BibopL2Size];
    int32_t count;  // entries that are not AidUnmapped
};
using Bibop = BibopL2**;

extern Bibop BIBOP;
extern BibopL2* UnmappedL2;

Bibop InitBibop();
void FreeBibop(Bibop table);
void MarkRegion(Bibop table, const void* base, uint64_t sizeB, AidT id);

inline AidT LookupAid(Bibop table, uint64_t addr)
{
    return table[addr >> BibopL1Shift]->page[(addr >> BibopPageShift) & (BibopL2Size - 1)];
}
inline AidT AddrToAid(uint64_t addr) { return LookupAid(BIBOP, addr); }

// A page identifier: generation << 12 | kind << 8 | flags.  Identifiers
// grow with the generation, so one comparison tells whether a page belongs
// to generations 1..g: arenas of those generations and big-object regions
// whose minGen is at most g have identifiers up to MaxAidOf(g), older ones
// and AidUnmapped lie above.  The allocation space (generation 0) is
// exactly the identifiers up to MaxAidOf(0).
constexpr AidT MakeAid(int gen, int kind) { return AidT((gen << 12) | (kind << 8)); }
constexpr int AidGen(AidT id) { return id >> 12; }
constexpr int AidKind(AidT id) { return (id >> 8) & 0xf; }
constexpr AidT BigObjAid(int minGen) { return AidT((minGen << 12) | 0x800); }
constexpr AidT BigObjHeadAid(int minGen) { return AidT((minGen << 12) | 0x801); }
constexpr bool IsBigObjHeadAid(AidT id) { return (id & 0xff) == 1; }
constexpr AidT MaxAidOf(int gen) { return AidT((gen << 12) | 0xfff); }
static_assert(MaxAidOf(0) == 0xfff && MaxAidOf(MaxNumGens) == 0xefff && MaxAidOf(MaxNumGens) < AidUnmapped);

// ---- descriptors of the heap ----
struct HeapDesc;
struct GenDesc;
struct BigObjRegion;

struct ArenaDesc {
    AidT id;
    Word* nextw;
    Word* tospBase;
    uint64_t tospSizeB;     // multiple of 256 KiB; 0 when there is no to-space
    Word* tospTop;
    Word* sweepNextw;       // words below have been scanned
    Word* repairList;
    Word* frspBase;
    uint64_t frspSizeB;
    Word* frspTop;
    Word* oldTop;           // objects below are promoted at the next collection
    ArenaDesc* nextGen;
    bool needsRepair;
    uint64_t reqSizeB;
    uint64_t maxSizeB;
};

inline bool ArenaHasTosp(const ArenaDesc* a) { return a->tospSizeB != 0; }
inline uint64_t ArenaFreeB(const ArenaDesc* a)
{
    return uint64_t(reinterpret_cast<char*>(a->tospTop) - reinterpret_cast<char*>(a->nextw));
}

enum BigObjState : uint8_t {
    BOFree = 0, BOYoung = 1, BOYoungLive = 2, BOOld = 3, BOOldLive = 4,
};
enum BigObjObjKind : uint8_t { BOCode = 0 };

struct BigObjDesc {
    Word* obj;
    uint64_t sizeB;
    uint8_t objKind;
    uint8_t state;
    uint8_t gen;
    BigObjRegion* region;
    BigObjDesc* prev;
    BigObjDesc* next;
};

struct BigObjRegion {
    Word* firstPage;
    int32_t nPages;
    int32_t nFree;
    int32_t minGen;
    MemObj* memObj;
    BigObjRegion* next;
    BigObjDesc* objMap[1];  // nPages entries
};

constexpr uint64_t BigObjPageSzB = 1024;

// Card map of an array arena: one byte per 256 bytes, the youngest
// generation a word of the card may reference, 0xff when clean.
constexpr int CardShift = 8;
constexpr uint8_t CardClean = 0xff;

struct DirtyVector {
    Word* baseAddr;
    uint64_t numCards;
    int32_t mapSzB;
    uint8_t cards[1];  // numCards entries
};

struct GenDesc {
    HeapDesc* heap;
    int32_t genNum;
    int32_t numGCs;
    int32_t lastPrevGC;
    int32_t ratio;
    ArenaDesc* arena[NumArenas];
    BigObjDesc* bigObjs;
    MemObj* toObj;
    MemObj* fromObj;
    MemObj* cacheObj;
    DirtyVector* dirty;
};

struct HeapDesc {
    Word* allocBase;
    uint64_t allocSzB;
    MemObj* allocObj;
    int32_t numGens;
    int32_t cacheGen;
    int32_t numMinorGCs;
    GenDesc* gen[MaxNumGens];
    int32_t numBORegions;
    BigObjRegion* bigRegions;
    BigObjDesc* freeBigObjs;
    Word* weakList;
    uint64_t numAlloc;
    uint64_t numAlloc1st;
    uint64_t numCopied[MaxNumGens][NumArenas];
    int32_t minorGCsAtReset;
    int32_t gcsAtReset[MaxNumGens];
};

// Generation g, 1 <= g <= MaxNumGens (gen[0] is generation 1).
inline GenDesc* GenOf(const HeapDesc* heap, int g) { return heap->gen[g - 1]; }

// Where the limit pointer lies after a collection: AllocSlopSzB before the
// end of the allocation space.
inline Word* AllocLimit(const HeapDesc* heap)
{
    return reinterpret_cast<Word*>(reinterpret_cast<char*>(heap->allocBase) + heap->allocSzB - AllocSlopSzB);
}

extern const int DfltRatios[MaxNumGens];
extern int UnlimitedHeap;

// ---- creation and release ----
HeapParams* ParseHeapParams(char** argv);
void InitHeap(MLState* msp, bool isBoot, HeapParams* params);
void FreeHeap(HeapDesc* heap);
int NewGeneration(GenDesc* gen);
void FreeGeneration(HeapDesc* heap, int index);

// The big-object descriptor of an address on a big-object page.
BigObjDesc* AddrToBigObjDesc(uint64_t addr);

// -1 not a heap pointer, 0 the allocation space, else the generation.
int GetObjGen(MLValue w);

// ---- statistics ----
struct GCStats {
    uint64_t allocWords;
    uint64_t alloc1stWords;
    uint64_t copiedWords[MaxNumGens];
    int32_t minorGCs;
    int32_t majorGCs[MaxNumGens];
    int32_t wordBytes;
};

void ResetGCStats(HeapDesc* heap);
void GetGCStats(MLState* msp, GCStats* stats);
