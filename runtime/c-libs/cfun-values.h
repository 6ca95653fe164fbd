// Boxed words and options as C functions read them from their argument and
// build them at the allocation pointer (within the room the run loop leaves
// for a C call).
#pragma once

#include <cstdint>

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
