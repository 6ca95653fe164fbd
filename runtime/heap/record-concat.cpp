// Concatenation of two records, for the run-time control library.
#include "heap-alloc.h"
#include "ml-alloc.h"

// The number of fields of r as a record, or -1 when r is none: a pair in a
// pair arena, or a TagRecord object in a record arena or the allocation
// space.
static int64_t RecordLen(MLValue r)
{
    if (!IsBoxed(r)) return -1;
    AidT id = AddrToAid(r);
    if (id == AidUnmapped) return -1;
    if (AidKind(id) == PairKind) return 2;
    if (id != AidNew && AidKind(id) != RecordKind) return -1;
    Descriptor d = ObjDesc(r);
    return GetDescTag(d) == TagRecord ? int64_t(GetDescLen(d)) : -1;
}

// A result of more than SmallObjMaxWords words goes to generation 1 after a
// collection that has both records as roots, like a large vector.
MLValue RecordConcat(MLState* msp, MLValue r1, MLValue r2)
{
    int64_t len1 = RecordLen(r1), len2 = RecordLen(r2);
    if (len1 <= 0 || len2 <= 0) return MLUnit;
    size_t n = size_t(len1 + len2);
    Descriptor d = MakeDesc(n, TagRecord);
    Word* rec;
    if (n <= SmallObjMaxWords) rec = AllocSmall(msp, d, n);
    else rec = AllocInGen1(msp, RecordIndex, d, n, Gen1Collect::Always, &r1, &r2);
    for (int64_t i = 0; i < len1; i++) rec[i] = RecSel(r1, size_t(i));
    for (int64_t i = 0; i < len2; i++) rec[len1 + i] = RecSel(r2, size_t(i));
    return PtrToML(rec);
}
