// Heap images written and read back in one process: the live graph, the C
// references and the heap's shape survive; the exporting heap is unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>

#include "asm-entries.h"
#include "c-library.h"
#include "gc.h"
#include "heap-check.h"
#include "heap-image.h"
#include "heap.h"
#include "image-format.h"
#include "bigobj.h"
#include "image-test-util.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "mutator.h"
#include "run-ml.h"
#include "runtime-globals.h"
#include "test-heap.h"

namespace {

HeapParams Unset() { return HeapParams{0, -1, -1}; }

class ImageRoundTrip : public testing::Test {
protected:
    void SetUp() override { EnsureCSymbols(); }
    void TearDown() override
    {
        if (imported_ != nullptr)
            FreeMLState(imported_);
        _PervStruct.word = _MLSignalHandler.word = RunTimeCompUnit = MLUnit;
    }
    MLState* Import(const std::string& path, HeapParams params)
    {
        imported_ = ImportHeapImage(path.c_str(), &params);
        return imported_;
    }
    MLState* imported_ = nullptr;
};

TEST_F(ImageRoundTrip, GraphRegistersAndCReferencesSurvive)
{
    std::string path = TempPath("world");
    std::vector<uint64_t> before;
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        before = RootFingerprints(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
        // The export collected, moved everything and put the C addresses back.
        EXPECT_EQ(RootFingerprints(h.msp), before);
        EXPECT_EQ(CheckHeap(h.msp), "");
    }
    MLState* msp = Import(path, Unset());
    EXPECT_EQ(RootFingerprints(msp), before);
    EXPECT_EQ(CheckHeap(msp), "");
    EXPECT_EQ(msp->heap->numGens, DfltNumGens);
    EXPECT_EQ(msp->linkReg, MLUnit);
    EXPECT_EQ(msp->exnPtr, StaticValue(handle_v));
    std::vector<MLValue> cfuns = GetFields(GetFields(msp->closureReg)[2]);
    EXPECT_EQ(cfuns, (std::vector<MLValue>{StaticValue(handle_v), StaticValue(callc_v), return_c, 0,
                                           BindCFun("TALVO-RunT", "debug"), sigh_return_c,
                                           reinterpret_cast<MLValue>(sigh_resume)}));

    // The relocated code pointers keep their offsets into their objects.
    MLValue code1 = GetFields(msp->closureReg)[0] - 64;
    EXPECT_EQ(msp->pc, code1 + 128);
    BigObjDesc* d = AddrToBigObjDesc(code1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PtrToML(d->obj), code1);
    EXPECT_EQ(d->sizeB, 3000u);
    EXPECT_STREQ(BO_AddrToCodeObjTag(msp->pc), "<sample-a>");

    // The loaded world keeps working under collection.
    InvokeGC(msp, MaxNumGens);
    EXPECT_EQ(RootFingerprints(msp), before);
    EXPECT_EQ(CheckHeap(msp), "");
}

TEST_F(ImageRoundTrip, ImportedObjectsAreYoungAndArenasReadyToSweep)
{
    std::string path = TempPath("young");
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
    }
    MLState* msp = Import(path, Unset());
    for (int g = 0; g < msp->heap->numGens; g++) {
        GenDesc* gen = msp->heap->gen[g];
        for (ArenaDesc* a : gen->arena) {
            if (!ArenaHasTosp(a))
                continue;
            EXPECT_EQ(a->oldTop, a->tospBase) << "gen " << g + 1;
            EXPECT_EQ(a->sweepNextw, a->nextw) << "gen " << g + 1;
        }
        for (BigObjDesc* d = gen->bigObjs; d != nullptr; d = d->next) {
            EXPECT_EQ(d->state, BOYoung);
            EXPECT_EQ(d->gen, g + 1);
        }
    }
}

// An address outside the heap that nobody registered is written as unit,
// and the running heap gets it back.
TEST_F(ImageRoundTrip, UnregisteredAddressBecomesUnitInTheImageOnly)
{
    alignas(8) static Word unregistered[2];
    MLValue addr = PtrToML(&unregistered[1]);
    std::string path = TempPath("unregistered");
    {
        TestHeap h;
        h.msp->argReg = MkTuple(h.msp, {MkInt(5), addr, StaticValue(_ML_string0)});
        ResumeByReturning(h.msp);
        testing::internal::CaptureStderr();
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not registered"), std::string::npos);
        EXPECT_EQ(GetFields(h.msp->argReg)[1], addr);
        for (int g = 0; g < h.heap()->numGens; g++)
            for (ArenaDesc* a : h.heap()->gen[g]->arena)
                EXPECT_FALSE(a->needsRepair);
    }
    MLState* msp = Import(path, Unset());
    EXPECT_EQ(GetFields(msp->argReg), (std::vector<MLValue>{MkInt(5), MLUnit, StaticValue(_ML_string0)}));
}

// Generations beyond the default: the reader takes the image's count when the
// command line gives fewer, and keeps a larger one from the command line.
struct GenCase {
    int writerGens;
    int readerGens;     // -1: unset
    int expectedGens;
};

void PrintTo(const GenCase& c, std::ostream* os)
{
    *os << "writer " << c.writerGens << ", reader " << c.readerGens;
}

class ImageGenerations : public ImageRoundTrip, public testing::WithParamInterface<GenCase> {};

TEST_P(ImageGenerations, EveryGenerationIsRelocated)
{
    GenCase c = GetParam();
    std::string path = TempPath("gens");
    std::vector<uint64_t> before;
    {
        TestHeap h(0, c.writerGens);
        BuildSampleWorld(h.msp);
        ASSERT_TRUE(CollectUntilGen(h.msp, &h.msp->argReg, c.writerGens, c.writerGens));
        h.msp->calleeSave[2] = MkTuple(h.msp, {h.msp->argReg, MkString(h.msp, "young")});
        before = RootFingerprints(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
    }
    HeapParams params = Unset();
    params.numGens = c.readerGens;
    MLState* msp = Import(path, params);
    EXPECT_EQ(msp->heap->numGens, c.expectedGens);
    EXPECT_EQ(GetObjGen(msp->argReg), c.writerGens);
    EXPECT_EQ(RootFingerprints(msp), before);
    EXPECT_EQ(CheckHeap(msp), "");
    InvokeGC(msp, MaxNumGens);
    EXPECT_EQ(RootFingerprints(msp), before);
    EXPECT_EQ(CheckHeap(msp), "");
}

INSTANTIATE_TEST_SUITE_P(Counts, ImageGenerations,
                         testing::Values(GenCase{7, -1, 7}, GenCase{7, 3, 7}, GenCase{3, 9, 9}, GenCase{5, -1, 5}),
                         [](const testing::TestParamInfo<GenCase>& p) {
                             std::string r = p.param.readerGens < 0 ? "Unset" : std::to_string(p.param.readerGens);
                             return "Writer" + std::to_string(p.param.writerGens) + "Reader" + r;
                         });

// A one-generation heap whose pair arena holds exactly the given bytes
// after the export's collections: a list of that many bytes' worth of
// cells.  The writer's pair arena begins two words into its first page, so
// data that fills whole pages ends on the page after them, where the last
// cell lies, and the cell before it points there.
class ImagePairArenaFill : public ImageRoundTrip, public testing::WithParamInterface<uint64_t> {};

TEST_P(ImagePairArenaFill, EveryPairIsRelocated)
{
    uint64_t bytes = GetParam();
    std::string path = TempPath("pairs");
    uint64_t before;
    {
        TestHeap h(0, 1);
        MLState* msp = h.msp;
        ResumeByReturning(msp);
        msp->argReg = MLNil;
        for (uint64_t i = 0; i < bytes / (2 * WordSzB); i++) {
            if (NeedGC(msp, 64))
                InvokeGC(msp, 0);
            msp->argReg = MkTuple(msp, {MkInt(int64_t(i)), msp->argReg});
        }
        before = Fingerprint(msp->argReg);
        ASSERT_EQ(ExportToFile(msp, path), 1);
    }
    std::vector<uint8_t> img = ReadFile(path);
    ImageLayout l = ParseLayout(img);
    ASSERT_EQ(l.numGens, 1u);
    ASSERT_EQ(Get<uint64_t>(img, l.arenaTable + PairIndex * sizeof(ArenaInfo) + 24), bytes);
    MLState* msp = Import(path, Unset());
    EXPECT_EQ(Fingerprint(msp->argReg), before);
    EXPECT_EQ(CheckHeap(msp), "");
    InvokeGC(msp, 1);
    EXPECT_EQ(Fingerprint(msp->argReg), before);
    EXPECT_EQ(CheckHeap(msp), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImagePairArenaFill,
                         testing::Values(BibopPageSzB - 16, BibopPageSzB, BibopPageSzB + 16, 2 * BibopPageSzB),
                         [](const testing::TestParamInfo<uint64_t>& p) { return std::to_string(p.param) + "Bytes"; });

TEST_F(ImageRoundTrip, FunctionImageAppliesItsFunctionToTheCommandLine)
{
    std::string path = TempPath("fn");
    MLValue codeOffset;
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        MLValue f = h.msp->closureReg;
        codeOffset = GetFields(f)[0] - PtrToML(AddrToBigObjDesc(GetFields(f)[0])->obj);
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_EQ(ExportFnImage(h.msp, f, file), 1);
        fclose(file);
    }
    static char a0[] = "one", a1[] = "two";
    static char* args[] = {a0, a1, nullptr};
    char** savedArgs = CmdLineArgs;
    const char* savedName = MLCmdName;
    CmdLineArgs = args;
    MLCmdName = "fn-image";
    GCMessages = 1;
    MLState* msp = Import(path, Unset());
    CmdLineArgs = savedArgs;
    MLCmdName = savedName;

    std::vector<MLValue> arg = GetFields(msp->argReg);
    ASSERT_EQ(arg.size(), 2u);
    EXPECT_EQ(GetString(arg[0]), "fn-image");
    std::vector<MLValue> list = GetList(arg[1]);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(GetString(list[0]), "one");
    EXPECT_EQ(GetString(list[1]), "two");
    MLValue f = msp->closureReg;
    MLValue code = GetFields(f)[0];
    EXPECT_EQ(msp->pc, code);
    EXPECT_EQ(msp->linkReg, code);
    EXPECT_EQ(code - PtrToML(AddrToBigObjDesc(code)->obj), codeOffset);
    EXPECT_EQ(msp->exnPtr, StaticValue(handle_v));
    EXPECT_EQ(msp->contReg, return_c);
    EXPECT_EQ(msp->varPtr, MLUnit);
    EXPECT_EQ(GCMessages, 0);
    EXPECT_EQ(CheckHeap(msp), "");
}

// Images that the writer does not make but the reader takes: a pointer on
// a later page of a code object, a saved pc at return, the glue entry
// that ends the run at once (the entries of a signal handler's return and
// of its resumption are refused: malformed_image_test.cpp), a cacheGen
// past the bound of the option, which is bounded as the option is.  code
// is the writer's address of the sample world's 3000-byte code object.
struct LoadCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const ImageLayout&, uint64_t code)> apply;
    std::function<void(MLState*)> check;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

void SetPcToExtern(std::vector<uint8_t>& b, const ImageLayout& l, const char* name)
{
    Set<uint64_t>(b, l.vproc + 32, MakeExternal(ExternIndexOf(b, l, name)));
}

const LoadCase LoadCases[] = {
    {"PointerOnACodeObjectsLastPage",
     [](std::vector<uint8_t>& b, const ImageLayout& l, uint64_t code) { Set<uint64_t>(b, l.vproc + 8, code + 2100); },
     [](MLState* msp) {
         BigObjDesc* d = AddrToBigObjDesc(msp->argReg);
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(msp->argReg - PtrToML(d->obj), 2100u);
         EXPECT_STREQ(BO_AddrToCodeObjTag(msp->argReg), "<sample-a>");
     }},
    {"PcAtReturn", [](std::vector<uint8_t>& b, const ImageLayout& l, uint64_t) { SetPcToExtern(b, l, "return"); },
     [](MLState* msp) {
         EXPECT_EQ(msp->pc, return_c);
         uint64_t arg = Fingerprint(msp->argReg);
         RunML(msp);
         EXPECT_EQ(Fingerprint(msp->argReg), arg);
     }},
    {"CacheGenPastTheOptionsBound",
     [](std::vector<uint8_t>& b, const ImageLayout& l, uint64_t) { Set<uint32_t>(b, l.heapHeader + 20, 99); },
     [](MLState* msp) { EXPECT_EQ(msp->heap->cacheGen, MaxNumGens); }},
};

class ImageLoads : public ImageRoundTrip, public testing::WithParamInterface<LoadCase> {};

TEST_P(ImageLoads, AsItSays)
{
    std::string path = TempPath("loads");
    uint64_t code;
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
        code = PtrToML(AddrToBigObjDesc(h.msp->pc)->obj);
    }
    std::vector<uint8_t> img = ReadFile(path);
    GetParam().apply(img, ParseLayout(img), code);
    WriteFile(path, img);
    MLState* msp = Import(path, Unset());
    GetParam().check(msp);
    EXPECT_EQ(CheckHeap(msp), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ImageLoads, testing::ValuesIn(LoadCases),
                         [](const testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

// "loading <name> ", a dot per arena and one per generation, " done".
TEST_F(ImageRoundTrip, SuffixRetryAndLoadingMessage)
{
    std::string base = TempPath("suffixed");
    {
        TestHeap h;
        h.msp->argReg = MkString(h.msp, "found");
        ResumeByReturning(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, base + ".amd64-darwin"), 1);
    }
    int saved = SilentLoad;
    SilentLoad = 0;
    testing::internal::CaptureStdout();
    MLState* msp = Import(base, Unset());
    std::string out = testing::internal::GetCapturedStdout();
    SilentLoad = saved;
    EXPECT_EQ(out, "loading " + base + ".amd64-darwin " + std::string(5 * DfltNumGens, '.') + " done\n");
    EXPECT_EQ(GetString(msp->argReg), "found");
}

// A stream that refuses bytes: the export fails, and the running heap still
// holds every C address, registered or not, in place.
TEST_F(ImageRoundTrip, FailedExportLeavesTheHeapAsItWas)
{
    alignas(8) static Word unregistered[1];
    std::string readOnly = TempPath("read-only");
    WriteFile(readOnly, {1, 2, 3});
    for (const std::pair<std::string, const char*>& stream :
         {std::pair<std::string, const char*>{"/dev/full", "w"}, {readOnly, "r"}}) {
        SCOPED_TRACE(stream.first);
        TestHeap h;
        BuildSampleWorld(h.msp);
        h.msp->calleeSave[2] = MkTuple(h.msp, {PtrToML(unregistered), StaticValue(callc_v)});
        std::vector<uint64_t> before = RootFingerprints(h.msp);
        FILE* f = fopen(stream.first.c_str(), stream.second);
        ASSERT_NE(f, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ExportHeapImage(h.msp, f), 0);
        testing::internal::GetCapturedStderr();
        fclose(f);
        EXPECT_EQ(RootFingerprints(h.msp), before);
        EXPECT_EQ(GetFields(h.msp->calleeSave[2])[0], PtrToML(unregistered));
        for (int g = 0; g < h.heap()->numGens; g++)
            for (ArenaDesc* a : h.heap()->gen[g]->arena)
                EXPECT_FALSE(a->needsRepair);
        EXPECT_EQ(CheckHeap(h.msp), "");
    }
}

// The writer's trace names every arena and each generation's code objects;
// the reader lists the code objects' tags on request.
TEST_F(ImageRoundTrip, TracesOnRequest)
{
    std::string path = TempPath("traced");
    FILE* savedDebug = DebugF;
    DebugF = stderr;
    std::string trace;
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        GCMessages = 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ExportToFile(h.msp, path), 1);
        trace = testing::internal::GetCapturedStderr();
        GCMessages = 0;
    }
    for (int g = 1; g <= DfltNumGens; g++)
        for (int k = 0; k < 4; k++)
            EXPECT_NE(trace.find("write " + std::to_string(g) + "," + std::to_string(k) + ": "), std::string::npos)
                << trace;
    EXPECT_NE(trace.find(": 2 big objects (4 pages) @ 0x"), std::string::npos) << trace;

    DumpObjectStrings = 1;
    testing::internal::CaptureStderr();
    Import(path, Unset());
    std::string dump = testing::internal::GetCapturedStderr();
    DumpObjectStrings = 0;
    DebugF = savedDebug;
    EXPECT_NE(dump.find("[  3000 bytes] <sample-a>\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[   700 bytes] <sample-b>\n"), std::string::npos) << dump;
}

// The stream as the reader walks it: each arena at its offset, a generation's
// code objects right after its last bytes, nothing after the last section.
// Every byte the writer skips or pads is zero.
TEST_F(ImageRoundTrip, DataLiesWhereTheTableSaysAndPaddingIsZero)
{
    std::string path = TempPath("layout");
    {
        TestHeap h;
        BuildSampleWorld(h.msp);
        ASSERT_EQ(ExportToFile(h.msp, path), 1);
    }
    std::vector<uint8_t> img = ReadFile(path);
    ImageLayout l = ParseLayout(img);
    auto zeros = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < img.size(); i++)
            if (img[i] != 0)
                return false;
        return true;
    };
    size_t pos = l.arenaTable + l.numGens * sizeof(GenImageInfo);
    uint64_t pageSzB = uint64_t(getpagesize());
    EXPECT_EQ(Get<uint64_t>(img, l.arenaTable + 8) % pageSzB, 0u);
    int codeObjects = 0;
    for (uint32_t g = 0; g < l.numGens; g++) {
        size_t gi = l.arenaTable + g * sizeof(GenImageInfo);
        for (int k = 0; k < 4; k++) {
            size_t e = gi + size_t(k) * sizeof(ArenaInfo);
            EXPECT_EQ(Get<uint32_t>(img, e), g);
            EXPECT_EQ(Get<uint32_t>(img, e + 4), uint32_t(k));
            uint64_t off = Get<uint64_t>(img, e + 8), size = Get<uint64_t>(img, e + 24);
            EXPECT_EQ(Get<uint64_t>(img, e + 32), (size + pageSzB - 1) / pageSzB * pageSzB);
            if (size == 0)
                continue;
            ASSERT_GE(off, pos);
            EXPECT_TRUE(zeros(pos, off)) << "gap before arena " << g << "," << k;
            pos = off + size;
        }
        uint32_t n = Get<uint32_t>(img, gi + 160 + 16), pages = Get<uint32_t>(img, gi + 160 + 20);
        EXPECT_LE(pos, Get<uint64_t>(img, gi + 160 + 8));
        size_t page = pos + 24 * size_t(n);
        for (uint32_t i = 0; i < n; i++) {
            uint64_t size = Get<uint64_t>(img, pos + 24 * i + 16);
            uint64_t rounded = (size + 1023) / 1024 * 1024;
            EXPECT_EQ(Get<uint32_t>(img, pos + 24 * i), g + 1);
            EXPECT_TRUE(zeros(page + size, page + rounded)) << "tail of code object " << i;
            page += rounded;
            codeObjects++;
        }
        EXPECT_EQ(page, pos + 24 * size_t(n) + 1024 * size_t(pages));
        pos = page;
    }
    EXPECT_EQ(pos, img.size());
    EXPECT_EQ(codeObjects, 2);
}

}  // namespace
