// Boxed words, options, tuples and cons cells as C functions read them
// from their argument and build them at the allocation pointer (within the
// room the run loop leaves for a C call, or after a NeedGC test).  Inner
// objects are built before the objects that hold them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "heap-alloc.h"
#include "ml-base.h"

// The 64-bit word that a BoxedWord holds; callers that take a 32- or
// 16-bit quantity truncate it.
inline uint64_t WORD_MLtoC(MLValue w) { return PtrOf(w)[0]; }

// A new BoxedWord holding w.
inline MLValue WORD_CtoML(MLState* msp, uint64_t w)
{
    Word* p = AllocSmall(msp, DescBoxedWord, 1);
    p[0] = w;
    return PtrToML(p);
}

// SOME v: a one-field record.
inline MLValue MakeSome(MLState* msp, MLValue v)
{
    Word* p = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
    p[0] = v;
    return PtrToML(p);
}

// A tuple of the given fields, in order.
inline MLValue MakeTuple(MLState* msp, std::initializer_list<MLValue> fields)
{
    Word* p = AllocSmall(msp, MakeDesc(fields.size(), TagRecord), fields.size());
    Word* f = p;
    for (MLValue v : fields) *f++ = v;
    return PtrToML(p);
}

// The cons cell head :: tail.
inline MLValue MakeCons(MLState* msp, MLValue head, MLValue tail) { return MakeTuple(msp, {head, tail}); }

// Bytes at the allocation pointer, descriptors included, of a BoxedWord or
// SOME v, and of a pair or cons cell.
constexpr uint64_t WordObjSzB = 2 * WordSzB;
constexpr uint64_t PairObjSzB = 3 * WordSzB;
