// The image reader's first half: open the image, check its headers, make
// the ML state with the image's heap parameters, read the externs and the
// saved registers; ReadHeap does the rest.  Every failure ends the process.
//
// Once ReadHeap has relocated them, the registers at which ML code goes on
// are checked too, since the run loop jumps to them: a heap image's saved
// pc, and the code address of a function image's function, must be
// addresses of code that ML code may start at (IsCodeAddress).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "asm-entries.h"
#include "c-globals.h"
#include "heap-image.h"
#include "heap-io.h"
#include "heap.h"
#include "image-format.h"
#include "messages.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "options.h"
#include "read-heap.h"
#include "runtime-globals.h"

namespace {

constexpr size_t NameBufSzB = 1024;
// Holds the name of the file opened, for messages; lives for the process.
char OpenedName[NameBufSzB];

// The reader seeks to each arena's data, and it bounds every size that the
// image claims by the bytes that the input holds (HeapIO_Length).  An input
// that cannot seek, nor tell where it ends (a pipe, a FIFO, a socket, a
// terminal), offers neither, so it is refused before anything is read or
// sized.  A device that can seek is read as a file is.
[[noreturn]] void RefuseUnseekable(const char* name, int err)
{
    Die("unable to seek on heap image \"%s\" [%s]; an image is read from a file that can seek, not from a pipe "
        "or FIFO",
        name, strerror(err));
}

void RequireSeekable(FILE* f)
{
    int fd = fileno(f);
    if (lseek(fd, 0, SEEK_END) < 0 || lseek(fd, 0, SEEK_SET) < 0)
        RefuseUnseekable(OpenedName, errno);
}

// Opens path for reading without waiting for a writer: an open of a FIFO
// for reading would wait for one, while this one opens it at once, for
// RequireSeekable to refuse.  Reads then wait again, as a device's must.
// Only a regular file that another process holds a lease on (fcntl
// F_SETLEASE, as file servers take them) refuses such an open
// (EWOULDBLOCK); a FIFO never does.  That file is opened again, waiting
// until the holder gives the lease up or the system breaks it (after
// /proc/sys/fs/lease-break-time), and read as any other.  Only when that
// open fails in turn (the file removed or replaced meanwhile) is the
// result null, so that the suffixed name is tried, as for any name that
// cannot be opened.  A socket cannot be opened (ENXIO) and is refused as a
// FIFO is; null for anything else that cannot be opened.
FILE* OpenForReading(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EWOULDBLOCK) {
        do
            fd = open(path, O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        struct stat st;
        if (errno == ENXIO && stat(path, &st) == 0 && S_ISSOCK(st.st_mode))
            RefuseUnseekable(path, ESPIPE);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : fdopen(fd, "rb");
    if (f == nullptr)
        close(fd);
    return f;
}

// The file path, or path with the image suffix.  A name too long for the
// buffer counts as one that cannot be opened.
FILE* OpenImageFile(const char* path)
{
    FILE* f = OpenForReading(path);
    if (f != nullptr) {
        snprintf(OpenedName, sizeof OpenedName, "%s", path);
        return f;
    }
    if (strlen(path) >= NameBufSzB)
        Die("unable to open heap image \"%s\"\n", path);
    memcpy(OpenedName, path, strlen(path) + 1);
    if (QualifyImageName(OpenedName, sizeof OpenedName) != 1 || (f = OpenForReading(OpenedName)) == nullptr)
        Die("unable to open heap image \"%s\"\n", path);
    return f;
}

HeapInput OpenInput(const char* path)
{
    if (path != nullptr) {
        FILE* f = OpenImageFile(path);
        RequireSeekable(f);
        if (!SilentLoad)
            Say("loading %s ", OpenedName);
        return HeapIO_FileInput(f, OpenedName);
    }
    uint64_t w = talvo_heap_image[0];
    if (w == 0)
        Die("missing in-memory heap image\n");
    uint8_t* bytes = reinterpret_cast<uint8_t*>(const_cast<uint64_t*>(talvo_heap_image + 1));
    return HeapIO_MemInput(bytes, w >> 1, "in-memory heap image");
}

uint32_t ReadImageHeader(HeapInput* in)
{
    ImageHeader h;
    if (!HeapIO_ReadBlock(in, &h, sizeof h))
        Die("failure reading image header of heap image \"%s\"\n", in->name);
    if (h.byteOrder != ImageByteOrder)
        Die("incorrect byte order in heap image \"%s\"\n", in->name);
    if (h.magic != ImageMagic)
        Die("bad magic number (%#x) in heap image \"%s\"\n", h.magic, in->name);
    if (h.kind != KindHeapImage && h.kind != KindFnImage)
        Die("bad image kind (%d) in heap image \"%s\"\n", int(h.kind), in->name);
    return h.kind;
}

// The counts that the format fixes.
void CheckFixedCounts(const HeapHeader& hh, const char* image)
{
    if (hh.numVProcs != 1)
        Die("bad vproc count (%u) in heap image \"%s\"", hh.numVProcs, image);
    if (hh.numArenas != uint32_t(NumArenas))
        Die("bad arena count (%u) in heap image \"%s\"", hh.numArenas, image);
    if (hh.numBOKinds != 1)
        Die("bad big-object kind count (%u) in heap image \"%s\"", hh.numBOKinds, image);
}

// The image's parameters fill in what the command line left unset; more
// generations than the command line asked for are taken from the image.
// The image's cacheGen is bounded as the command line's is.
void CompleteParams(const HeapHeader& hh, HeapParams* params, const char* image)
{
    CheckFixedCounts(hh, image);
    if (hh.numGens < 1 || hh.numGens > uint32_t(MaxNumGens))
        Die("bad generation count (%u) in heap image \"%s\"", hh.numGens, image);
    if (hh.allocSzB < MinAllocSzB || hh.allocSzB > (uint64_t(1) << 40))
        Die("bad allocation-space size (%#lx) in heap image \"%s\"", hh.allocSzB, image);
    if (params->allocSzB == 0)
        params->allocSzB = hh.allocSzB;
    if (params->numGens < 0 || params->numGens < int32_t(hh.numGens))
        params->numGens = int32_t(hh.numGens);
    if (params->cacheGen < 0)
        params->cacheGen = int32_t(std::min(hh.cacheGen, uint32_t(MaxNumGens)));
}

// The registers as the image holds them, for messages about them.
VProcHeader RestoreRegisters(HeapInput* in, MLState* msp, uint32_t kind)
{
    VProcHeader v;
    if (!HeapIO_ReadBlock(in, &v, sizeof v))
        Die("failure reading vproc header of heap image \"%s\"", in->name);
    _MLSignalHandler.word = v.sigHandler;
    msp->argReg = v.argReg;
    if (kind != KindHeapImage)
        return v;
    msp->contReg = v.contReg;
    msp->closureReg = v.closureReg;
    msp->pc = v.pc;
    msp->exnPtr = v.exnPtr;
    msp->varPtr = v.varPtr;
    for (int i = 0; i < NumCalleeSaves; i++)
        msp->calleeSave[i] = v.calleeSave[i];
    return v;
}

// The glue entries that end an ML signal handler (sigh_return) and resume
// the code that it interrupted (sigh_resume) are code, but each reads a
// register as the resume continuation that the run loop made for the
// handler: ServeSignalReturn enters argReg, LoadResumeState reads
// closureReg.  No image holds one there.  A heap image is written inside
// a C call, which saves the call's continuation as pc, closureReg unit
// and argReg the call's result, true: neither entry could go on from
// that.  A function image's function is entered with the command line in
// argReg and itself in closureReg, as a function, not a continuation.
bool IsSignalEntry(Word w)
{
    return w == sigh_return_c || w == reinterpret_cast<Word>(sigh_resume);
}

// Whether the relocated word w is an address that ML code may start at:
// inside a code object of the image (ReadHeap relocates a pointer onto a
// big-object page only into one), or the C address of an external word
// that this runtime registered as code but for the signal entries.  The
// other registered addresses, "nullptr" and the static closures and
// records among them, are data.
bool IsCodeAddress(Word w)
{
    if (!IsBoxed(w))
        return false;
    AidT id = AddrToAid(w);
    return AidKind(id) == BigObjKind || (id == AidUnmapped && IsCodeCSymbol(w) && !IsSignalEntry(w));
}

// The saved pc of a heap image is where the run loop resumes.  Unit, the
// pc of an ML state that has not run ML code yet, is no code address
// either: such a state has nothing to resume.
void CheckSavedPc(const MLState* msp, Word oldPc, const char* image)
{
    if (!IsCodeAddress(msp->pc))
        Die("saved pc %#lx of heap image \"%s\" is no code address", oldPc, image);
}

// Whether the relocated f is a closure: a record (in the record arena, or
// a pair) whose first word is a code address.  ReadHeap has seen that a
// pointer into an arena names an object of it.
bool IsClosure(MLValue f)
{
    if (!IsBoxed(f))
        return false;
    AidT id = AddrToAid(f);
    if (AidKind(id) == RecordKind)
        return GetDescTag(PtrOf(f)[-1]) == TagRecord && IsCodeAddress(PtrOf(f)[0]);
    return AidKind(id) == PairKind && IsCodeAddress(PtrOf(f)[0]);
}

// A function image applies its function to (command name, arguments) under
// the top-level handler, returning to the runtime.
void SetUpFnCall(MLState* msp, const char* image, Word oldArg)
{
    MLValue f = msp->argReg;
    if (!IsClosure(f))
        Die("function image \"%s\" holds no function: its argument %#lx is no closure", image, oldArg);
    msp->exnPtr = StaticValue(handle_v);
    msp->varPtr = MLUnit;
    msp->contReg = return_c;
    EnterClosure(msp, f);
    MLValue cmd = ML_CString(msp, MLCmdName);
    MLValue args = ML_CStringList(msp, CmdLineArgs);
    Word* p = msp->allocPtr;
    p[0] = DescPair;
    p[1] = cmd;
    p[2] = args;
    msp->allocPtr = p + 3;
    msp->argReg = PtrToML(p + 1);
    GCMessages = 0;
}

}  // namespace

MLState* ImportHeapImage(const char* path, HeapParams* params)
{
    HeapInput in = OpenInput(path);
    uint32_t kind = ReadImageHeader(&in);
    HeapHeader hh;
    if (!HeapIO_ReadBlock(&in, &hh, sizeof hh))
        Die("failure reading heap header of heap image \"%s\"\n", in.name);
    CompleteParams(hh, params, in.name);

    MLState* msp = AllocMLState(false, params);
    _PervStruct.word = hh.pervStruct;
    RunTimeCompUnit = hh.runTimeCompUnit;
    uint32_t numExterns;
    Word* externs = HeapIO_ReadExterns(&in, &numExterns);
    VProcHeader saved = RestoreRegisters(&in, msp, kind);
    ReadHeap(&in, &hh, msp, externs, numExterns);
    if (kind == KindFnImage)
        SetUpFnCall(msp, in.name, saved.argReg);
    else
        CheckSavedPc(msp, saved.pc, in.name);

    free(externs);
    if (in.file != nullptr)
        fclose(in.file);
    if (!SilentLoad)
        Say(" done\n");
    return msp;
}
