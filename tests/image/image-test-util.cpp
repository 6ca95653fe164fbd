/*
 * Worlds of ML objects are built, exported as heap images, damaged at chosen offsets and read back
 * under test. EditedImage takes a world through export, ReadFile and ParseLayout, hands the bytes
 * and their layout to the test's edit, and writes the result to a file whose path ExpectReadAs can
 * take. An edit finds its targets by walking the image's own tables with FindObject, AtAddr,
 * CodeHeaders and ExternIndexOf. ExpectReadAs imports in a child process, so neither the
 * address-space bound nor a fatal exit reaches the test itself. File helpers report trouble by
 * exceptions, the image lookups by a recorded test failure and a zero result.
 */
#include "image-test-util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "asm-entries.h"
#include "c-globals.h"
#include "c-library.h"
#include "gc.h"
#include "heap-check.h"
#include "heap-image.h"
#include "image-format.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "object-starts.h"
#include "test-heap.h"

void EnsureCSymbols()
{
    static bool done = false;
    if (!done) {
        RecordGlobals();
        InitCFunList();
    }
    done = true;
}

// The last 16 bytes are cleared and take the name, then the very last byte is overwritten with 2.
// So size must be at least 16 and name at most 14 characters, or its terminating NUL is lost:
// "<sample-a>" uses 11 of the 16 bytes.
MLValue MkCode(MLState* msp, size_t size, const char* name, uint8_t fill)
{
    std::vector<uint8_t> code(size, fill);
    memset(code.data() + size - 16, 0, 16);
    strcpy(reinterpret_cast<char*>(code.data()) + size - 16, name);
    code[size - 1] = 2;
    return ML_AllocCode(msp, code.data(), code.size());
}

void BuildSampleWorld(MLState* msp)
{
    MLValue code1 = MkCode(msp, 3000, "<sample-a>", 0xc3);
    MLValue code2 = MkCode(msp, 700, "<sample-b>", 0x90);
    MLValue target = MkString(msp, "weakly held");
    // The tuple holds the same string as the weak pointer and is itself reachable from argReg and
    // _PervStruct, so a collection has to keep the weak pointer's target alive.
    MLValue strong = MkTuple(msp, {target, MkInt(7)});
    MLValue weak = MkWeak(msp, target);
    MLValue arr = MkArray(msp, {MkInt(1), MkString(msp, "in an array"), StaticValue(_ML_string0)});
    MLValue ref = MkRef(msp, arr);
    MLValue cfuns = MkTuple(msp, {StaticValue(handle_v), StaticValue(callc_v), return_c, 0,
                                  BindCFun("TALVO-RunT", "debug"), sigh_return_c,
                                  reinterpret_cast<MLValue>(sigh_resume)});
    MLValue list = MkList(msp, {MkReal(msp, 2.5), MkWord(msp, 0xfeedface), MkString(msp, "abc"), ref, weak});
    // Offset 64 here and offset 128 in the saved pc both fall inside the 3000 bytes of code1,
    // before its tag at offset 2984, whereas code2 is referenced without an offset.
    MLValue closure = MkTuple(msp, {code1 + 64, code2, cfuns});
    msp->argReg = MkTuple(msp, {list, closure, strong, MkVector(msp, {MkInt(3), arr})});
    msp->contReg = MkTuple(msp, {code2});
    msp->closureReg = closure;
    msp->pc = code1 + 128;
    msp->exnPtr = StaticValue(handle_v);
    msp->varPtr = MkInt(-12);
    msp->calleeSave[0] = ref;
    msp->calleeSave[1] = MkString(msp, "callee save");
    msp->calleeSave[2] = MLFalse;
    _PervStruct.word = MkList(msp, {MkTuple(msp, {MkString(msp, "pid"), strong}), MkInt(1)});
    RunTimeCompUnit = MkTuple(msp, {StaticValue(callc_v), MkInt(99)});
    _MLSignalHandler.word = MkTuple(msp, {code2});
}

void ResumeByReturning(MLState* msp) { msp->pc = return_c; }

// The order of the twelve roots is fixed, so vectors taken before an export and after an import
// can be compared element by element.
std::vector<uint64_t> RootFingerprints(MLState* msp)
{
    std::vector<uint64_t> fp;
    for (MLValue v : {_PervStruct.word, RunTimeCompUnit, _MLSignalHandler.word, msp->argReg, msp->contReg,
                      msp->closureReg, msp->pc, msp->exnPtr, msp->varPtr, msp->calleeSave[0], msp->calleeSave[1],
                      msp->calleeSave[2]})
        fp.push_back(Fingerprint(v));
    return fp;
}

int ExportToFile(MLState* msp, const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::system_error(errno, std::generic_category(), "ExportToFile: cannot open " + path);
    int ok = ExportHeapImage(msp, f);
    // Buffered bytes may reach the disk only at the close, so a failed fclose turns a successful
    // export into 0.
    if (fclose(f) != 0)
        ok = 0;
    return ok;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("ReadFile: cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing first flushes the buffer, so that the test of the stream below also sees a write
    // that fails at the very end.
    out.close();
    if (!out)
        throw std::runtime_error("WriteFile: cannot write " + path);
}

std::string TempPath(const std::string& name)
{
    return testing::TempDir() + name;
}

void LimitAddressSpace(uint64_t extraB)
{
#ifndef __SANITIZE_ADDRESS__
    // The first number in statm is the process's total mapped size in pages. RLIMIT_AS counts
    // existing mappings too, so the bound starts from it: 1000 pages of 4096 bytes plus 256 MiB
    // gives 272531456 bytes.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    ASSERT_GT(pages, 0u);
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &rl), 0);
    // A soft limit above the hard one would be refused by setrlimit, hence the minimum.
    rl.rlim_cur = std::min<rlim_t>(pages * uint64_t(getpagesize()) + extraB, rl.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
#else
    (void)extraB;
#endif
}

void LiftAddressSpaceLimit()
{
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &rl), 0);
    rl.rlim_cur = rl.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &rl), 0);
}

// The externs section starts with two 32-bit fields, the count of names and the byte length of
// their strings. With 120 bytes of strings the vproc header lies at 84 + 8 + 120 = 212, and the
// later sections follow without gaps.
ImageLayout ParseLayout(const std::vector<uint8_t>& img)
{
    ImageLayout l;
    l.numGens = Get<uint32_t>(img, l.heapHeader + 4);
    l.numRegions = Get<uint32_t>(img, l.heapHeader + 16);
    l.vproc = l.externs + 8 + Get<uint32_t>(img, l.externs + 4);
    l.regions = l.vproc + sizeof(VProcHeader);
    l.arenaTable = l.regions + sizeof(BigObjRegionInfo) * l.numRegions;
    return l;
}

// Names are NUL-terminated and packed, and a name's index is its position among them. A missing
// name also returns 0, a possible index, so only the recorded failure tells the two apart.
uint64_t ExternIndexOf(const std::vector<uint8_t>& img, const ImageLayout& l, const std::string& name)
{
    const char* p = reinterpret_cast<const char*>(img.data() + l.externs + 8);
    for (uint32_t i = 0; i < Get<uint32_t>(img, l.externs); i++, p += strlen(p) + 1)
        if (p == name)
            return i;
    ADD_FAILURE() << "no extern " << name;
    return 0;
}

// No table entry is used for the headers' offset; it is derived from the stream order, in which a
// generation's arenas come first, then its headers, then its pages of 1024 bytes.
std::vector<size_t> CodeHeaders(const std::vector<uint8_t>& img, const ImageLayout& l)
{
    std::vector<size_t> at;
    size_t pos = l.arenaTable + l.numGens * sizeof(GenImageInfo);
    for (uint32_t g = 0; g < l.numGens; g++) {
        size_t gi = l.arenaTable + g * sizeof(GenImageInfo);
        for (int k = 0; k < 4; k++) {
            size_t e = gi + size_t(k) * sizeof(ArenaInfo);
            // Only an arena with data moves pos, to its end in the file: offset 4096 and size 512
            // put the headers at 4608. When all four are empty, pos stays where the previous
            // generation's pages ended.
            if (Get<uint64_t>(img, e + 24) > 0)
                pos = Get<uint64_t>(img, e + 8) + Get<uint64_t>(img, e + 24);
        }
        uint32_t n = Get<uint32_t>(img, gi + 160 + 16), pages = Get<uint32_t>(img, gi + 160 + 20);
        for (uint32_t i = 0; i < n; i++)
            at.push_back(pos + i * sizeof(BigObjHeader));
        pos += n * sizeof(BigObjHeader) + size_t(pages) * 1024;
    }
    return at;
}

// The walk steps from descriptor to descriptor, over one descriptor word plus the object's data
// words, so it relies on undamaged descriptors. With file offset 4096 and base 0x10000, a
// descriptor at word 3 gives data at 4128 and address 0x10020.
ImageObject FindObject(const std::vector<uint8_t>& b, const ImageLayout& l, int k,
                       const std::function<bool(uint64_t)>& pred, uint32_t gen)
{
    for (uint32_t g = 0; g < l.numGens; g++) {
        if (gen != AnyGen && g != gen)
            continue;
        size_t e = ArenaEntry(l, g, k);
        uint64_t off = Get<uint64_t>(b, e + 8), base = Get<uint64_t>(b, e + 16), words = Get<uint64_t>(b, e + 24) / 8;
        for (uint64_t i = 0; i < words; i += 1 + ObjDataWordsIn(k, Get<uint64_t>(b, off + 8 * i)))
            if (pred(Get<uint64_t>(b, off + 8 * i)))
                return {size_t(off + 8 * (i + 1)), base + 8 * (i + 1)};
    }
    ADD_FAILURE() << "no such object in arena " << k;
    return {0, 0};
}

// Translates a pointer found in the image, so that an edit can follow it. Only the four arenas are
// searched, so an address inside a code object is reported as a failure.
size_t AtAddr(const std::vector<uint8_t>& b, const ImageLayout& l, uint64_t addr)
{
    for (uint32_t g = 0; g < l.numGens; g++)
        for (int k = 0; k < 4; k++) {
            size_t e = ArenaEntry(l, g, k);
            uint64_t base = Get<uint64_t>(b, e + 16);
            // Comparing with base first keeps the unsigned subtraction from wrapping; the end is
            // exclusive, so an empty arena matches nothing.
            if (addr >= base && addr - base < Get<uint64_t>(b, e + 24))
                return Get<uint64_t>(b, e + 8) + (addr - base);
        }
    ADD_FAILURE() << "no arena holds " << addr;
    return 0;
}

// The file names are fixed, so within one temporary directory a later call overwrites the earlier
// edited image.
std::string EditedImage(void (*build)(MLState*), const ImageEdit& edit, std::vector<uint64_t>* roots)
{
    std::string good = TempPath("good"), edited = TempPath("edited");
    {
        TestHeap h;
        build(h.msp);
        if (roots != nullptr)
            *roots = RootFingerprints(h.msp);
        if (ExportToFile(h.msp, good) != 1)
            throw std::runtime_error("EditedImage: cannot export the world to " + good);
    }
    std::vector<uint8_t> img = ReadFile(good);
    // The layout is computed before the edit runs, so its offsets stay those of the intact image
    // even when the edit changes a count or a length.
    edit(img, ParseLayout(img));
    WriteFile(edited, img);
    std::remove(good.c_str());
    return edited;
}

// An import that returns where a message was expected fails the test, since the child then doesn't
// exit by itself. In the other case problems exit with 2, distinct from the 1 of a refusal, and
// their text shows in the failure report.
void ExpectReadAs(const std::string& path, const std::string& message, const std::function<bool(MLState*)>& keeps)
{
    HeapParams params = {0, -1, -1};
    if (!message.empty()) {
        EXPECT_EXIT(
            {
                LimitAddressSpace(ReaderRoomB);
                ImportHeapImage(path.c_str(), &params);
            },
            testing::ExitedWithCode(1), message);
        return;
    }
    EXPECT_EXIT(
        {
            LimitAddressSpace(ReaderRoomB);
            MLState* msp = ImportHeapImage(path.c_str(), &params);
            auto check = [&] { return CheckHeap(msp) + (keeps(msp) ? "" : "not as written\n"); };
            std::string problems = check();
            if (!problems.empty())
                problems = "after the import:\n" + problems;
            else
                problems = CollectAfterALoad(msp, 1, check);
            fputs(problems.empty() ? "loaded sound\n" : problems.c_str(), stderr);
            exit(problems.empty() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "loaded sound");
}

// With three generations and majors = 2 the levels run 0, 1, 2, 3, 3. check() first runs after the
// minor collection, so a caller that wants the freshly loaded heap checked must do that
// beforehand, as ExpectReadAs does.
std::string CollectAfterALoad(MLState* msp, int majors, const std::function<std::string()>& check)
{
    int n = msp->heap->numGens;
    std::vector<std::pair<std::string, int>> steps = {{"a minor collection", 0}};
    for (int g = 1; g < n; g++)
        steps.push_back({"a collection of generations 1.." + std::to_string(g), g});
    for (int i = 1; i <= majors; i++)
        steps.push_back({"major collection " + std::to_string(i), n});
    for (const auto& [what, level] : steps) {
        InvokeGC(msp, level);
        std::string problems = check();
        if (!problems.empty())
            return "after " + what + ":\n" + problems;
    }
    return "";
}
