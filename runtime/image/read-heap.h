// The second half of the image reader: sections 5 to 7 of an image (big-object
// region records, arena table, data) and the relocation of every word.
#pragma once

#include <cstdint>
#include <vector>

#include "heap.h"
#include "image-format.h"

struct HeapInput;
struct MLState;

// Addresses of the writer are user-space addresses, below 2^47 on amd64;
// 2^48 covers the page map.
constexpr uint64_t AddrLimit = uint64_t(1) << 48;
constexpr uint64_t MaxRegionSzB = uint64_t(1) << 40;

// Where one code object of the image went.
struct ObjReloc {
    Word oldAddr;
    BigObjDesc* desc;
};

// One big-object region of the writer as its record gives it: nPages object
// pages of 1 KiB from firstPage; index is the record's place in the image.
struct RegionReloc {
    Word firstPage;
    uint64_t nPages;
    uint32_t index;
};

// The writer's big-object regions and the image's code objects in them,
// each sorted by old address once complete; no two regions overlap, nor do
// two code objects, and every code object lies in a region
// (read-regions.cpp).  Both cost what the image holds: a record or a
// header each, whatever the regions claim.
struct OldCode {
    std::vector<RegionReloc> regions;
    std::vector<ObjReloc> objs;
};

// The old range of one arena of the image, where its data went, and two
// maps of a bit per word (object-starts.h): the starts of its objects,
// which the data's descriptors give, and the targets, the words at which
// the relocated arenas' pointers point.  A pair arena's map of starts is
// PairStarts, which startMask makes every index read.  Entries are indexed
// by the arena's identifier >> 8, which holds the generation and the kind.
struct RelocRange {
    Word base;
    uint64_t words;     // 0 for an entry that names no arena with data
    int64_t delta;
    uint64_t* starts;   // StartMapWords(words) words, or PairStarts
    uint64_t startMask; // applied to a word index before it reads starts
    uint64_t* targets;  // StartMapWords(words) words
};

// Every even word of a pair arena starts a pair: its map of starts is this
// one word, read at every index modulo 64.
inline const uint64_t PairStarts = 0x5555555555555555;

// Everything the relocation needs.  oldMap names the writer's ranges of the
// arenas, each with the id of the arena that received its data; code
// objects are found in code (read-regions.cpp).
struct ImageReloc {
    const char* image;          // for messages
    Bibop oldMap;
    int numGens;                // generations in the image
    const GenImageInfo* arenas; // numGens entries
    int64_t delta[MaxNumGens][NumArenas];   // new base - old base, arenas with data
    RelocRange range[256];      // by old-map identifier >> 8 (generation, kind)
    OldCode code;
    const Word* externs;
    uint32_t numExterns;
};

void ReadHeap(HeapInput* in, const HeapHeader* hh, MLState* msp, const Word* externs, uint32_t numExterns);

// ---- the objects and their relocation (relocate-heap.cpp) ----

// Walks the generation's string arena, just read, for its object starts;
// a bad descriptor is fatal.
void MapStrings(const ImageReloc* rl, const GenDesc* gen);
// Relocates every word of the heap's record, pair and array arenas, then
// the roots, checking them as ReadHeap says.
void RelocateHeap(const ImageReloc* rl, HeapDesc* heap, MLState* msp);

// The relocated w: external words become their C address, heap and code
// pointers move with their objects, everything else is kept.  *gen receives
// the generation of a relocated pointer's target, 0 for any other word.
// A pointer that names no object of the image (in an arena, the word
// after a descriptor or a pair's first word; any byte of a code object)
// is fatal, and so is an external word of no entry.
Word RelocateWord(const ImageReloc* rl, Word w, int* gen);
inline Word RepairWord(const ImageReloc* rl, Word w)
{
    int gen;
    return RelocateWord(rl, w, &gen);
}

// ---- the writer's big-object regions (read-regions.cpp) ----

// The id that messages give a page of the writer's big-object regions.
constexpr AidT OldCodeAid = BigObjAid(MaxNumGens);

// Reads the n region records, each checked, and sorts them; regions that
// overlap are fatal.  Nothing is marked or mapped for them.
void ReadRegions(HeapInput* in, uint32_t n, ImageReloc* rl);
// Enters the code object of header h, now at desc with r bytes of whole
// pages, in its old region; one that no region can hold is fatal.
void EnterObjReloc(ImageReloc* rl, const BigObjHeader& h, uint64_t r, BigObjDesc* desc);
// Once every generation was read: code objects that overlap each other or
// lie on a page of an arena are fatal.
void PlaceCodeObjects(ImageReloc* rl);
// After PlaceCodeObjects: the relocated code pointer w, the new address at
// w's offset into its code object, with *gen the object's generation; 0
// when w lies in no code object.
Word RelocateCodePtr(const ImageReloc* rl, Word w, int* gen);
// The writer's address of w, a relocated pointer into a code object of the
// image, for messages.
Word OldCodePtr(const ImageReloc* rl, Word w);
// Whether w lies in one of the writer's big-object regions.
bool InRegion(const ImageReloc* rl, Word w);
