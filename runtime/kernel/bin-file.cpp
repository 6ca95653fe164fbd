// Loading one bin file: its imports, its literals, its code as a code
// object, the run of that code on the import record, and the publication
// of the result under the unit's export identifier.
//
// After the header a bin file holds the import area, the export identifier
// (when there is one), three areas that booting skips, and the code area:
// the literal segment and at most one code segment, each {u32 size, u32
// entry, size bytes}.  Every size is checked against what follows it before
// it sizes a buffer or a copy.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "boot-internal.h"
#include "gc.h"
#include "literals.h"
#include "messages.h"
#include "ml-alloc.h"
#include "ml-state.h"
#include "run-ml.h"
#include "runtime-globals.h"

namespace {

[[noreturn]] void FormatError(BinFile* bf, const char* what)
{
    Die("format error (%s) in bin file \"%s\"", what, bf->path.c_str());
}

BinFile OpenBinFile(const BinEntry& entry)
{
    FILE* f = fopen(entry.path.c_str(), "rb");
    if (f == nullptr) {
        Error("unable to open \"%s\"\n", entry.path.c_str());
        Exit(1);
    }
    struct stat st;
    int64_t sizeB = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
    BinFile bf{f, entry.path, sizeB};
    if (entry.offset != 0 && fseek(f, long(entry.offset), SEEK_SET) != 0)
        Die("cannot seek on archive file \"%s@%ul\"", entry.path.c_str(), unsigned(entry.offset));
    return bf;
}

// A buffer of n bytes of the file, which must be there.
uint8_t* ReadBinBlock(BinFile* bf, uint64_t n)
{
    CheckBinRoom(bf, n);
    uint8_t* buf = static_cast<uint8_t*>(malloc(n > 0 ? n : 1));
    if (buf == nullptr)
        Die("unable to allocate space for bin file \"%s\"", bf->path.c_str());
    ReadBinBytes(bf, buf, n);
    return buf;
}

// The literal segment's value; unit when it is empty.
MLValue BuildUnitLiterals(MLState* msp, BinFile* bf, uint32_t size, MLValue* importRec)
{
    if (size == 0)
        return MLUnit;
    CheckBinRoom(bf, size);
    if (size > INT_MAX)
        FormatError(bf, "data size mismatch");
    uint8_t* bytes = ReadBinBlock(bf, size);
    SaveCState(msp, &BinFileList, importRec, nullptr);
    MLValue lits = BuildLiterals(msp, bytes, int(size));
    free(bytes);
    RestoreCState(msp, &BinFileList, importRec);
    return lits;
}

// A fresh copy of the import record, of n fields, with the literals in its
// last field.  A collection may have moved the record into a pair arena,
// where it has no descriptor, so n comes from the header.
MLValue WithLiterals(MLState* msp, MLValue importRec, uint64_t n, MLValue lits)
{
    // The record fitted in an allocation space that need not have been
    // empty, so it fits in the one a collection empties.
    if (NeedGC(msp, WordSzB * (n + 1)))
        InvokeGCWithRoots(msp, 0, &BinFileList, &importRec, &lits, nullptr);
    Word* obj = msp->allocPtr;
    obj[0] = MakeDesc(n, TagRecord);
    memcpy(obj + 1, PtrOf(importRec), WordSzB * (n - 1));
    obj[n] = lits;
    msp->allocPtr = obj + n + 1;
    MLValue rec = PtrToML(obj + 1);
    if (NeedGC(msp, 64))
        InvokeGCWithRoots(msp, 0, &BinFileList, &rec, nullptr);
    return rec;
}

// The tag at the end of the code: a name, at least one zero byte, and a last
// byte giving the tag's length in words.  The runtime reads the name back
// for Overflow tracebacks, so it must lie inside the code object.
void CheckCodeObjTag(BinFile* bf, const uint8_t* code, uint32_t size)
{
    uint64_t tagSzB = WordSzB * code[size - 1];
    if (tagSzB == 0 || tagSzB > size
        || memchr(code + size - tagSzB, 0, tagSzB - 1) == nullptr)
        FormatError(bf, "bad code-object tag");
}

// Runs the code segment on the import record; its result.
MLValue RunCodeSegment(MLState* msp, BinFile* bf, uint32_t size, uint32_t entry, MLValue importRec)
{
    if (size == 0 || entry >= size)
        FormatError(bf, "code entry outside the code");
    uint8_t* bytes = ReadBinBlock(bf, size);
    CheckCodeObjTag(bf, bytes, size);
    MLValue code = ML_AllocCode(msp, bytes, size);
    if (memcmp(PtrOf<uint8_t>(code), bytes, size) != 0)
        Die("!!!!! code object corruption !!!!!\n");
    free(bytes);
    if (!SilentLoad)
        Say("  [addr: %p, size: %d]\n", PtrOf<void>(code), int(size));

    Word* closure = msp->allocPtr;
    closure[0] = MakeDesc(1, TagRecord);
    closure[1] = code + entry;
    msp->allocPtr = closure + 2;
    SaveCState(msp, &BinFileList, nullptr);
    MLValue result = ApplyMLFn(msp, PtrToML(closure + 1), importRec, true);
    RestoreCState(msp, &BinFileList);
    if (NeedGC(msp, 64))
        InvokeGCWithRoots(msp, 0, &BinFileList, &result, nullptr);
    return result;
}

}  // namespace

void LoadBinFile(MLState* msp, const BinEntry& entry)
{
    if (!SilentLoad)
        Say("[Loading %s]\n", entry.display.c_str());
    BinFile bf = OpenBinFile(entry);
    BinFileHeader h = ReadBinFileHeader(&bf);

    MLValue importRec = ReadImports(msp, &bf, h.importCount);
    uint8_t exportPid[PidSzB];
    if (h.exportCount == 1)
        ReadBinBytes(&bf, exportPid, PidSzB);
    else if (h.exportCount != 0)
        Die("# of export pids is %d (should be 0 or 1)", int(h.exportCount));

    uint64_t codePos = uint64_t(h.hdrSize) + entry.offset + h.importBytes
        + PidSzB * h.exportCount + h.skipBytes1 + h.skipBytes2 + h.skipBytes3;
    if (codePos > LONG_MAX || fseek(bf.file, long(codePos), SEEK_SET) != 0)
        Die("cannot seek on bin file \"%s\"", bf.path.c_str());

    uint32_t litSize = ReadBinWord32(&bf);
    ReadBinWord32(&bf);  // the literal segment's entry word is not used
    int64_t remaining = int64_t(h.codeBytes) - int64_t(litSize) - 8;
    if (remaining < 0)
        FormatError(&bf, "data size mismatch");
    MLValue lits = BuildUnitLiterals(msp, &bf, litSize, &importRec);
    importRec = WithLiterals(msp, importRec, uint64_t(h.importCount) + 1, lits);

    MLValue result = importRec;
    if (remaining > 0) {
        uint32_t codeSize = ReadBinWord32(&bf);
        uint32_t codeEntry = ReadBinWord32(&bf);
        if (remaining != int64_t(codeSize) + 8)
            FormatError(&bf, "code size mismatch");
        result = RunCodeSegment(msp, &bf, codeSize, codeEntry, importRec);
    }
    if (h.exportCount == 1)
        PidTablePush(msp, exportPid, result);
    fclose(bf.file);
}
