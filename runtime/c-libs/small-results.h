// Small results of the POSIX and dynamic-loading libraries, built at the
// allocation pointer without a check: a caller spends at most the room
// that the run loop leaves before each C call (CCallRoomSzB), or tests
// NeedGC first.  Inner objects are built before the objects that hold them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "heap-alloc.h"
#include "ml-base.h"

// Bytes of a one-word object (a boxed word, SOME v) and of a pair or cons
// cell, descriptors included.
constexpr uint64_t WordObjSzB = 2 * WordSzB;
constexpr uint64_t PairObjSzB = 3 * WordSzB;

// A BoxedWord holding w.
inline MLValue AllocWord(MLState* msp, uint64_t w)
{
    Word* p = AllocSmall(msp, DescBoxedWord, 1);
    p[0] = w;
    return PtrToML(p);
}

// SOME v.
inline MLValue AllocSome(MLState* msp, MLValue v)
{
    Word* p = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
    p[0] = v;
    return PtrToML(p);
}

// A tuple of the given fields, in order.
inline MLValue AllocTuple(MLState* msp, std::initializer_list<MLValue> fields)
{
    Word* p = AllocSmall(msp, MakeDesc(fields.size(), TagRecord), fields.size());
    Word* f = p;
    for (MLValue v : fields) *f++ = v;
    return PtrToML(p);
}

// The cons cell head :: tail.
inline MLValue AllocCons(MLState* msp, MLValue head, MLValue tail) { return AllocTuple(msp, {head, tail}); }
