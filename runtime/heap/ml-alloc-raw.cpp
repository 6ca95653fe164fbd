// Raw objects: data that no scan looks into.  Large ones go to generation
// 1's string arena.
#include <cstring>

#include "heap-alloc.h"
#include "ml-alloc.h"

static MLValue NewRaw(MLState* msp, uint32_t tag, size_t n)
{
    n = DataWords(n);
    return PtrToML(AllocObj(msp, StringIndex, MakeDesc(n, tag), n));
}

MLValue ML_AllocRealdarray(MLState* msp, size_t n)
{
    Word* data = PtrOf(NewRaw(msp, TagRaw64, n));
    return AllocSeqHeader(msp, DescRealArr, data, n);
}

MLValue ML_AllocRaw(MLState* msp, size_t nWords) { return NewRaw(msp, TagRaw, nWords); }

MLValue ML_AllocRaw64(MLState* msp, size_t nWords) { return NewRaw(msp, TagRaw64, nWords); }

MLValue ML_AllocCData(MLState* msp, size_t nBytes) { return NewRaw(msp, TagRaw64, (nBytes + 7) / 8); }

MLValue ML_CData(MLState* msp, const void* src, size_t nBytes)
{
    if (nBytes == 0) return MLUnit;
    MLValue obj = ML_AllocCData(msp, nBytes);
    memcpy(PtrOf(obj), src, nBytes);
    return obj;
}

// obj is the raw object made last, at the allocation pointer or at the end
// of generation 1's string arena; where it lies says which (so that a
// large object may be shrunk twice).  It keeps at least one data word.
void ML_ShrinkRaw(MLState* msp, MLValue obj, size_t nWords)
{
    Word* p = PtrOf(obj);
    size_t oldLen = GetDescLen(p[-1]);
    nWords = DataWords(nWords);
    if (nWords >= oldLen) return;
    p[-1] = MakeDesc(nWords, TagRaw);
    size_t drop = oldLen - nWords;
    if (AddrToAid(obj) == AidNew) {
        msp->allocPtr -= drop;
    } else {
        GenOf(msp->heap, 1)->arena[StringIndex]->nextw -= drop;
    }
}
