// Strings and byte arrays.  String data has room for a zero byte after the
// last character: (len + 8) / 8 words with the last one zeroed, so runtime
// code can read the data as a NUL-terminated string.
#include <cstring>

#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-globals.h"

static size_t StringWords(size_t len) { return (len + 8) / 8; }

static MLValue NewString(MLState* msp, size_t len, MLValue* root)
{
    size_t n = StringWords(len);
    Word* data = AllocObj(msp, StringIndex, MakeDesc(n, TagRaw), n, root);
    data[n - 1] = 0;
    return AllocSeqHeader(msp, DescString, data, len);
}

MLValue MakeCString(MLState* msp, const char* s, MLValue* root)
{
    if (s == nullptr || s[0] == '\0') return StaticValue(_ML_string0);
    size_t len = strlen(s);
    MLValue str = NewString(msp, len, root);
    memcpy(StringChars(str), s, len + 1);
    return str;
}

MLValue ML_CString(MLState* msp, const char* s) { return MakeCString(msp, s, nullptr); }

MLValue ML_AllocString(MLState* msp, size_t len) { return NewString(msp, len, nullptr); }

MLValue ML_AllocBytearray(MLState* msp, size_t len)
{
    size_t n = DataWords((len + 7) / 8);
    Word* data = AllocObj(msp, StringIndex, MakeDesc(n, TagRaw), n);
    data[n - 1] = 0;
    return AllocSeqHeader(msp, DescWord8Arr, data, len);
}

// Bytes at the allocation pointer for one entry: the string's data and
// header, and the cons cell.
static uint64_t EntryBytes(const char* s)
{
    size_t n = StringWords(strlen(s));
    return n <= SmallObjMaxWords ? ObjBytes(n) + ObjBytes(2) + ObjBytes(2) : ObjBytes(2) + ObjBytes(2);
}

// The list is built from the last entry; the part built so far is a root
// of every collection that makes room for the next entry.
MLValue ML_CStringList(MLState* msp, char** strs)
{
    size_t count = 0;
    while (strs[count] != nullptr) count++;
    MLValue list = MLNil;
    for (size_t i = count; i-- > 0;) {
        if (NeedGC(msp, EntryBytes(strs[i]))) InvokeGCWithRoots(msp, 0, &list, nullptr);
        MLValue s = MakeCString(msp, strs[i], &list);
        Word* cell = AllocSmall(msp, DescPair, 2);
        cell[0] = s;
        cell[1] = list;
        list = PtrToML(cell);
    }
    return list;
}
