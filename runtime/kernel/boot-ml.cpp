// The boot path of start-up: a fresh heap, the runtime's own records, then
// the entries of the boot list one after another.
#include "boot.h"

#include "boot-internal.h"
#include "gc.h"
#include "heap.h"
#include "messages.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "runtime-globals.h"
#include "signals.h"

MLValue BinFileList = MLNil;

namespace {

// The entries as an ML list in file order, built from the last one.  A
// long entry goes to generation 1 after the collection that makes room for
// it, with the list built so far as a root.
MLValue MkBinFileList(MLState* msp, const std::vector<std::string>& entries)
{
    MLValue list = MLNil;
    for (size_t i = entries.size(); i-- > 0;) {
        const std::string& e = entries[i];
        // Room for a short string's data and header and for the cons cell;
        // then for a long string's data, which no later collection takes.
        if (NeedGC(msp, WordSzB * SmallObjMaxWords + 64))
            InvokeGCWithRoots(msp, 0, &list, nullptr);
        int level = StringArenaNeedsGC(msp, WordSzB * ((e.size() + 8) / 8));
        if (level > 0)
            InvokeGCWithRoots(msp, level - 1, &list, nullptr);
        MLValue s = ML_CString(msp, e.c_str());
        Word* cell = msp->allocPtr;
        cell[0] = DescPair;
        cell[1] = s;
        cell[2] = list;
        msp->allocPtr = cell + 3;
        list = PtrToML(cell + 1);
    }
    return list;
}

// Takes the first entry off BinFileList; its text stays valid across the
// collections that processing it starts.
std::string PopBinFileList()
{
    MLValue s = RecSel(BinFileList, 0);
    BinFileList = RecSel(BinFileList, 1);
    return std::string(StringChars(s), size_t(SeqLen(s)));
}

// "0" to "9" count 0 to 9, "a" to "z" from 10 up, and every other
// character as if it were a letter from "A" up.
int PidDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return c - 'A' + 10;
}

// A "#" entry publishes the runtime's compilation unit under the
// identifier that the 32 digits after "#" spell.
void RegisterRunTime(MLState* msp, const std::string& entry, bool* registered)
{
    if (*registered)
        Die("runtime system registered more than once\n");
    *registered = true;
    const std::string digits = entry.substr(1);
    if (digits.size() < 2 * PidSzB)
        Die("runtime system identifier \"%s\" has fewer than %d digits",
            digits.c_str(), int(2 * PidSzB));
    uint8_t pid[PidSzB];
    for (size_t i = 0; i < PidSzB; i++)
        pid[i] = uint8_t(PidDigit(digits[2 * i]) * 16 + PidDigit(digits[2 * i + 1]));
    if (!SilentLoad)
        Say("[Registering runtime system as %s]\n", digits.c_str());
    PidTablePush(msp, pid, RunTimeCompUnit);
}

}  // namespace

void BootML(const char* bootList, HeapParams* params)
{
    SilentLoad = 0;
    MLState* msp = AllocMLState(true, params);
    InitFaultHandlers();
    AllocGlobals(msp);

    std::vector<std::string> entries;
    if (!ReadBootList(bootList, &entries)) {
        // Nothing can be booted: a failure, whatever the list would have held.
        Error("unable to open \"%s\"\n", bootList);
        Exit(1);
    }
    BinFileList = MkBinFileList(msp, entries);
    entries.clear();

    bool registered = false;
    while (BinFileList != MLNil) {
        std::string entry = PopBinFileList();
        if (!entry.empty() && entry[0] == '#')
            RegisterRunTime(msp, entry, &registered);
        else
            LoadBinFile(msp, ParseBinEntry(entry));
    }

    // No handler may count into the virtual processor once it is freed.
    ResetSignalHandlers();
    FreeMLState(msp);
}
