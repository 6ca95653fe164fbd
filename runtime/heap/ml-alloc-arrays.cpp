// Polymorphic arrays and vectors.  A large one goes to generation 1 below
// the sweep pointer, so no word of it may point into the allocation space:
// a pointer initial value, or the list of a vector, is moved out of it
// first by a collection that has it as a root.
#include "heap-alloc.h"
#include "ml-alloc.h"

MLValue ML_AllocArrayData(MLState* msp, size_t n, MLValue initVal)
{
    size_t words = DataWords(n);
    Descriptor d = MakeDesc(words, TagArrayData);
    Word* data;
    if (words <= SmallObjMaxWords) {
        data = AllocSmall(msp, d, words);
    } else {
        Gen1Collect how = IsBoxed(initVal) ? Gen1Collect::Always : Gen1Collect::WhenFull;
        data = AllocInGen1(msp, ArrayIndex, d, words, how, &initVal);
    }
    // The word of an empty array is unit, so that it keeps nothing alive.
    MLValue fill = n == 0 ? MLUnit : initVal;
    for (size_t i = 0; i < words; i++) data[i] = fill;
    return PtrToML(data);
}

MLValue ML_AllocArray(MLState* msp, size_t n, MLValue initVal)
{
    Word* data = PtrOf(ML_AllocArrayData(msp, n, initVal));
    return AllocSeqHeader(msp, DescPolyArr, data, n);
}

// Copies at most n heads of the list; words that a short list leaves are
// unit.
MLValue ML_AllocVector(MLState* msp, size_t n, MLValue list)
{
    size_t words = DataWords(n);
    Descriptor d = MakeDesc(words, TagRecord);
    Word* data;
    if (words <= SmallObjMaxWords) data = AllocSmall(msp, d, words);
    else data = AllocInGen1(msp, RecordIndex, d, words, Gen1Collect::Always, &list);
    size_t i = 0;
    for (; i < n && list != MLNil; i++, list = RecSel(list, 1)) data[i] = RecSel(list, 0);
    for (; i < words; i++) data[i] = MLUnit;
    return AllocSeqHeader(msp, DescPolyVec, data, n);
}
