// The two places where the allocation functions put objects: the
// allocation pointer (at most SmallObjMaxWords data words, no check) and
// generation 1 (larger ones).  Every object gets at least one data word,
// also when its ML length is 0, so that a forward pointer written over it
// stays inside it.
#pragma once

#include <cstddef>

#include "heap.h"
#include "ml-base.h"
#include "ml-state.h"

// Data words of an object whose contents need n words.
inline size_t DataWords(size_t n) { return n == 0 ? 1 : n; }

inline size_t ObjBytes(size_t nWords) { return WordSzB * (nWords + 1); }

// Room in a generation-1 arena for an object of `bytes` bytes, descriptor
// included: a minor collection must still find allocSzB free afterwards.
inline bool Gen1HasRoom(const HeapDesc* heap, const ArenaDesc* a, uint64_t bytes)
{
    return ArenaHasTosp(a) && ArenaFreeB(a) > heap->allocSzB + bytes;
}

// Writes the descriptor d at the allocation pointer and reserves n data
// words after it; returns the address of the first.
inline Word* AllocSmall(MLState* msp, Descriptor d, size_t n)
{
    Word* p = msp->allocPtr;
    p[0] = d;
    msp->allocPtr = p + n + 1;
    return p + 1;
}

// A sequence header {data, tagged len} at the allocation pointer.
inline MLValue AllocSeqHeader(MLState* msp, Descriptor d, const Word* data, size_t len)
{
    Word* h = AllocSmall(msp, d, 2);
    h[0] = PtrToML(data);
    h[1] = INT_CtoML(int64_t(len));
    return PtrToML(h);
}

// How an object in generation 1 gets its room.
enum class Gen1Collect {
    WhenFull,     // collect at level 1 only when an arena lacks room
    Always,       // always collect: level 0 with room, else level 1
};

// Collects, first as `how` says and then at rising levels, until each of
// generation 1's arenas k has room for bytes[k] (0: nothing asked of it),
// so that a minor collection still finds allocSzB free after the bytes
// are used.  The roots (up to two; root2 only with root1) are updated.
// Dies only when a collection of every generation leaves too little room.
void MakeGen1Room(MLState* msp, const uint64_t bytes[NumArenas], Gen1Collect how, MLValue* root1 = nullptr,
                  MLValue* root2 = nullptr);

// Whether generation 1's arena `index` has room for `bytes` (descriptor
// included), or the least to-space that a collection making the room
// needs can be mapped now; older generations that such a collection may
// take as well are not asked.  Lets a caller refuse an object that the
// heap cannot hold, where MakeGen1Room would end the process.
bool Gen1CanHold(MLState* msp, int index, uint64_t bytes);

// Makes an object with descriptor d and n data words in generation 1's
// arena `index`, collecting first as `how` says and then until it fits.
// The roots (up to two; root2 only with root1) are updated by the
// collections.  The object lies below the arena's sweep pointer, so the
// caller must not store pointers into the allocation space in it.
Word* AllocInGen1(MLState* msp, int index, Descriptor d, size_t n, Gen1Collect how,
                  MLValue* root1 = nullptr, MLValue* root2 = nullptr);

// n data words with descriptor d: at the allocation pointer when n is
// small, else in generation 1 (collecting with the given root when full).
Word* AllocObj(MLState* msp, int index, Descriptor d, size_t n, MLValue* root = nullptr);

// ML_CString, with a root that a collection made for a long string updates.
MLValue MakeCString(MLState* msp, const char* s, MLValue* root);
