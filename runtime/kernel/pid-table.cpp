// The PidTable: the ML list, in _PervStruct, of {identifier, value, next}
// records of the units published so far, newest first.  An identifier is
// an ML string of PidSzB bytes.
#include <cstring>

#include "boot-internal.h"
#include "gc.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"

namespace {

constexpr Descriptor DescPidEntry = MakeDesc(3, TagRecord);  // 0x182

bool SamePid(MLValue id, const uint8_t pid[PidSzB])
{
    return SeqLen(id) == int64_t(PidSzB) && memcmp(StringChars(id), pid, PidSzB) == 0;
}

}  // namespace

bool PidTableLookup(const uint8_t pid[PidSzB], MLValue* value)
{
    for (MLValue e = _PervStruct.word; e != MLNil; e = RecSel(e, 2)) {
        if (SamePid(RecSel(e, 0), pid)) {
            *value = RecSel(e, 1);
            return true;
        }
    }
    return false;
}

void PidTablePush(MLState* msp, const uint8_t pid[PidSzB], MLValue value)
{
    // The identifier's data and header and the entry, with room to spare.
    if (NeedGC(msp, 128))
        InvokeGCWithRoots(msp, 0, &value, &BinFileList, nullptr);
    MLValue id = ML_AllocString(msp, PidSzB);
    memcpy(StringChars(id), pid, PidSzB);
    Word* e = msp->allocPtr;
    e[0] = DescPidEntry;
    e[1] = id;
    e[2] = value;
    e[3] = _PervStruct.word;
    msp->allocPtr = e + 4;
    _PervStruct.word = PtrToML(e + 1);
}

std::string PidText(const uint8_t pid[PidSzB])
{
    static const char hex[] = "0123456789abcdef";
    std::string s = "[";
    for (size_t i = 0; i < PidSzB; i++) {
        s += hex[pid[i] >> 4];
        s += hex[pid[i] & 0xf];
    }
    return s + "]";
}
