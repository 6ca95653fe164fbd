/*
 * Builds ML values from C++ ones for tests and reads them back. The builders write the fields
 * straight into fresh objects and return tagged pointers; the readers return copies. No value is
 * registered as a root here, so a caller that lets a collection happen must keep its values up to
 * date itself, and ML values copied out by a reader go stale in the same way.
 */
#include "ml-values.h"

#include <cstring>

#include "heap-alloc.h"
#include "ml-alloc.h"

MLValue MkInt(int64_t n) { return INT_CtoML(n); }

MLValue MkString(MLState* msp, std::string_view s)
{
    MLValue str = ML_AllocString(msp, s.size());
    memcpy(StringChars(str), s.data(), s.size());
    return str;
}

// Needs at least one field, since a heap object has at least one data word.
MLValue MkTuple(MLState* msp, const std::vector<MLValue>& fields)
{
    Word* r = AllocSmall(msp, MakeDesc(fields.size(), TagRecord), fields.size());
    for (size_t i = 0; i < fields.size(); i++) r[i] = fields[i];
    return PtrToML(r);
}

// A braced argument list selects this overload; the explicit vector then leads to the other one
// instead of back here.
MLValue MkTuple(MLState* msp, std::initializer_list<MLValue> fields)
{
    return MkTuple(msp, std::vector<MLValue>(fields));
}

MLValue MkList(MLState* msp, const std::vector<MLValue>& elems)
{
    MLValue l = MLNil;
    // Built from the end, so that each tail exists before its cell: for [a, b] first (b, nil),
    // then (a, that cell). No elements give MLNil.
    for (size_t i = elems.size(); i-- > 0;) l = MkTuple(msp, {elems[i], l});
    return l;
}

MLValue MkRef(MLState* msp, MLValue v)
{
    Word* r = AllocSmall(msp, DescRef, 1);
    r[0] = v;
    return PtrToML(r);
}

MLValue MkArray(MLState* msp, const std::vector<MLValue>& elems)
{
    MLValue a = ML_AllocArray(msp, elems.size(), MLUnit);
    Word* data = PtrOf(SeqData(a));
    for (size_t i = 0; i < elems.size(); i++) data[i] = elems[i];
    return a;
}

MLValue MkVector(MLState* msp, const std::vector<MLValue>& elems)
{
    // An empty vector has no elements to make a data record from, so it skips AllocSmall.
    if (elems.empty()) return ML_AllocVector(msp, 0, MLNil);
    Word* data = AllocSmall(msp, MakeDesc(elems.size(), TagRecord), elems.size());
    for (size_t i = 0; i < elems.size(); i++) data[i] = elems[i];
    return AllocSeqHeader(msp, DescPolyVec, data, elems.size());
}

MLValue MkRealArray(MLState* msp, const std::vector<double>& elems)
{
    MLValue a = ML_AllocRealdarray(msp, elems.size());
    double* data = PtrOf<double>(SeqData(a));
    for (size_t i = 0; i < elems.size(); i++) data[i] = elems[i];
    return a;
}

MLValue MkReal(MLState* msp, double d)
{
    Word* r = AllocSmall(msp, DescBoxedReal, 1);
    memcpy(r, &d, sizeof d);
    return PtrToML(r);
}

MLValue MkWord(MLState* msp, uint64_t w)
{
    Word* r = AllocSmall(msp, DescBoxedWord, 1);
    r[0] = w;
    return PtrToML(r);
}

MLValue MkWeak(MLState* msp, MLValue target)
{
    Word* r = AllocSmall(msp, DescWeak, 1);
    r[0] = target;
    return PtrToML(r);
}

int64_t GetInt(MLValue v) { return INT_MLtoC(v); }

// Copies by length, so zero bytes inside the string are kept.
std::string GetString(MLValue s) { return std::string(StringChars(s), size_t(SeqLen(s))); }

size_t RecordLength(MLValue r)
{
    // An object in a pair arena has no descriptor; the word before it belongs to its neighbour, so
    // the page id must be asked first.
    if (IsBoxed(r) && AidKind(AddrToAid(r)) == PairKind) return 2;
    return GetDescLen(ObjDesc(r));
}

std::vector<MLValue> GetFields(MLValue r)
{
    size_t n = RecordLength(r);
    return std::vector<MLValue>(PtrOf(r), PtrOf(r) + n);
}

std::vector<MLValue> GetList(MLValue l)
{
    std::vector<MLValue> out;
    for (; l != MLNil; l = RecSel(l, 1)) out.push_back(RecSel(l, 0));
    return out;
}

// For sequences with one ML value per word; a string's length counts bytes, so it would read too
// far.
std::vector<MLValue> GetSeq(MLValue hdr)
{
    Word* data = PtrOf(SeqData(hdr));
    return std::vector<MLValue>(data, data + SeqLen(hdr));
}

double GetReal(MLValue r)
{
    double d;
    memcpy(&d, PtrOf(r), sizeof d);
    return d;
}

uint64_t GetWord(MLValue w) { return PtrOf(w)[0]; }
