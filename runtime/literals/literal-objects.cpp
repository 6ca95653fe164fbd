// The objects that literal programs build.  Small ones are written at the
// allocation pointer, within the room that the interpreter reserved before
// the instruction; those of more than SmallObjMaxWords words go to
// generation 1, so that a literal larger than the allocation space can
// still be built.
#include <cstring>

#include "heap-alloc.h"
#include "literal-machine.h"

uint64_t LitObjSpace(uint64_t nWords)
{
    // A large object takes one cell: the program root rides on the stack
    // while generation 1 makes room.
    return nWords <= SmallObjMaxWords ? ObjBytes(nWords) : 3 * WordSzB;
}

// A record's fields may point into the allocation space, and an object in
// generation 1 may not: collect first so that they have moved out.
Word* LitNewObj(LitMachine* m, int index, uint32_t tag, uint64_t nWords)
{
    Descriptor d = MakeDesc(nWords, tag);
    if (nWords <= SmallObjMaxWords) return AllocSmall(m->msp, d, nWords);
    Gen1Collect how = tag == TagRecord ? Gen1Collect::Always : Gen1Collect::WhenFull;
    // Only an aligned address can be a heap object; any other program
    // address is C memory that no collection moves.
    bool codeIsRoot = (m->code & 7) == 0;
    if (codeIsRoot) LitPush(m, m->code);
    Word* data = AllocInGen1(m->msp, index, d, nWords, how, &m->stack, &m->saves);
    if (codeIsRoot) m->code = LitPop(m);
    return data;
}

MLValue LitNewString(LitMachine* m, uint64_t at, uint64_t n)
{
    uint64_t w = StringWords(n);
    Word* data = LitNewObj(m, StringIndex, TagRaw, w);
    data[w - 1] = 0;
    memcpy(data, LitCode(m) + at, n);
    return AllocSeqHeader(m->msp, DescString, data, n);
}

MLValue LitNewRaw(LitMachine* m, uint32_t tag, uint64_t at, uint64_t nWords)
{
    Word* data = LitNewObj(m, StringIndex, tag, DataWords(nWords));
    data[0] = 0;
    const uint8_t* src = LitCode(m) + at;
    for (uint64_t i = 0; i < nWords; i++) data[i] = ReadBigEndian(src + 8 * i, 8);
    return PtrToML(data);
}

static Word* PopFields(LitMachine* m, uint64_t n)
{
    Word* data = LitNewObj(m, RecordIndex, TagRecord, n);
    for (uint64_t i = n; i-- > 0;) data[i] = LitPop(m);
    return data;
}

MLValue LitNewRecord(LitMachine* m, uint64_t n) { return PtrToML(PopFields(m, n)); }

MLValue LitNewVector(LitMachine* m, uint64_t n)
{
    Word* data = PopFields(m, n);
    return AllocSeqHeader(m->msp, DescPolyVec, data, n);
}

MLValue LitNewBoxedWord(LitMachine* m, uint64_t w)
{
    Word* p = AllocSmall(m->msp, DescBoxedWord, 1);
    p[0] = w;
    return PtrToML(p);
}

MLValue LitNewBoxedReal(LitMachine* m, uint64_t bits)
{
    Word* p = AllocSmall(m->msp, DescBoxedReal, 1);
    p[0] = bits;
    return PtrToML(p);
}
