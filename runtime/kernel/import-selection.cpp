// The import record of a unit: the values that its import trees select from
// the units published before it.
//
// An import tree is a number n, then n pairs (selector s, subtree); n = 0
// selects the value at hand, a pair field s of it.  Numbers are groups of
// 7 bits, most significant first; a byte with its top bit set has another
// after it.  The leaves fill the record's fields in the order they occur.
// The record is built in place at the allocation pointer, which does not
// move until every field is filled: nothing here allocates or collects.
#include "boot-internal.h"
#include "gc.h"
#include "heap.h"
#include "messages.h"
#include "ml-state.h"

namespace {

// The record under construction: count fields at the allocation pointer,
// next of them filled.
struct ImportRecord {
    Word* fields;
    uint64_t count;
    uint64_t next;
};

[[noreturn]] void ImportFormatError(BinFile* bf, const char* what)
{
    Die("format error (%s) in bin file \"%s\"", what, bf->path.c_str());
}

uint64_t ReadImportNumber(BinFile* bf)
{
    uint64_t n = 0;
    for (;;) {
        uint8_t b;
        ReadBinBytes(bf, &b, 1);
        if (n >> (64 - 7) != 0)
            ImportFormatError(bf, "import number too large");
        n = (n << 7) | (b & 0x7f);
        if ((b & 0x80) == 0)
            return n;
    }
}

// The number of fields of v when it is an ML record (a pair in a pair arena,
// or a record object in a record arena or the allocation space); -1 else.
int64_t RecordFieldCount(MLValue v)
{
    if (!IsBoxed(v))
        return -1;
    AidT id = AddrToAid(v);
    if (id == AidUnmapped)
        return -1;
    if (AidKind(id) == PairKind)
        return 2;
    if (id != AidNew && AidKind(id) != RecordKind)
        return -1;
    Descriptor d = ObjDesc(v);
    return GetDescTag(d) == TagRecord ? int64_t(GetDescLen(d)) : -1;
}

// Field s of v, which must be a record that has it.
MLValue SelectField(BinFile* bf, MLValue v, uint64_t s)
{
    int64_t len = RecordFieldCount(v);
    if (len < 0)
        ImportFormatError(bf, "import selects from a value that is no record");
    if (s >= uint64_t(len))
        ImportFormatError(bf, "import selector outside the record");
    return RecSel(v, s);
}

// The tree's depth is bounded by the nesting of the records it selects
// from: a pair descends only into a record.
void ImportSelection(BinFile* bf, ImportRecord* rec, MLValue value)
{
    uint64_t n = ReadImportNumber(bf);
    if (n == 0) {
        if (rec->next == rec->count)
            ImportFormatError(bf, "more imported values than the import count");
        rec->fields[rec->next++] = value;
        return;
    }
    for (uint64_t i = 0; i < n; i++) {
        uint64_t s = ReadImportNumber(bf);
        ImportSelection(bf, rec, SelectField(bf, value, s));
    }
}

}  // namespace

MLValue ReadImports(MLState* msp, BinFile* bf, uint32_t importCount)
{
    uint64_t szB = WordSzB * (uint64_t(importCount) + 2);
    if (NeedGC(msp, szB))
        InvokeGCWithRoots(msp, 0, &BinFileList, nullptr);
    if (NeedGC(msp, szB))
        ImportFormatError(bf, "import count too large for the heap");
    Word* obj = msp->allocPtr;
    obj[0] = MakeDesc(uint64_t(importCount) + 1, TagRecord);
    ImportRecord rec{obj + 1, importCount, 0};
    while (rec.next < rec.count) {
        uint8_t pid[PidSzB];
        ReadBinBytes(bf, pid, PidSzB);
        MLValue v;
        if (!PidTableLookup(pid, &v))
            Die("unable to find PerID %s", PidText(pid).c_str());
        ImportSelection(bf, &rec, v);
    }
    rec.fields[importCount] = MLUnit;
    msp->allocPtr = obj + importCount + 2;
    return PtrToML(rec.fields);
}
