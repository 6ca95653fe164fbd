// exportHeap and exportFn: the file they write, what a failure leaves
// behind, and the result each side of an image sees.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cfun-test.h"
#include "heap-check.h"
#include "heap-image.h"
#include "image-format.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "talvo-runtime/talvo-runt.h"

namespace fs = std::filesystem;

namespace {

const char* const Suffix = ".amd64-darwin";

// The directory of the test's exports, in its temporary directory, which is
// the test's own: a death test's child, which runs the test again, finds
// the same one (test-scratch.h).
std::string TestDir()
{
    std::string dir = testing::TempDir() + "exports";
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> DirEntries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header of an image file; zero when the file is shorter.
ImageHeader ReadImageHeader(const std::string& path)
{
    std::string image = ReadAll(path);
    ImageHeader hdr = {};
    if (image.size() >= sizeof hdr)
        memcpy(&hdr, image.data(), sizeof hdr);
    return hdr;
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes to regular files fail beyond the first 1024 bytes, as on a full
// disk (the signal that would end the process is ignored).
void LimitFileSize()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
}

// A heap for one export: its handler is the top-level one, the C symbols
// are registered, and pc is the continuation, return, as the run loop
// leaves them for a C call; an image of it resumes there.
struct ExportHeap {
    ExportHeap() : h()
    {
        EnsureCSymbols();
        msp = h.msp;
        msp->exnPtr = StaticValue(handle_v);
        msp->contReg = return_c;
        msp->pc = msp->contReg;
    }
    TestHeap h;
    MLState* msp;
};

// Whether r is SysErr (message, NONE) with the traceback [location].
::testing::AssertionResult IsSysErr(MLState* msp, MLValue r, const std::string& message, const std::string& location)
{
    ::testing::AssertionResult raised = IsRaisedSysErr(msp, r);
    if (!raised)
        return raised;
    SysErrInfo e = ReadSysErr(r);
    if (e.message != message || e.err.has_value() || e.traceback != std::vector<std::string>{location})
        return ::testing::AssertionFailure() << "SysErr \"" << e.message << "\" at "
                                             << (e.traceback.empty() ? "" : e.traceback[0]);
    return ::testing::AssertionSuccess();
}

class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestDir();
    }
    void TearDown() override
    {
        if (imported_ != nullptr)
            FreeMLState(imported_);
        _PervStruct.word = _MLSignalHandler.word = RunTimeCompUnit = MLUnit;
    }
    std::string dir_;
    MLState* imported_ = nullptr;
};

TEST_F(Export, HeapImageGetsTheSuffixOnce)
{
    for (const std::string& given : {std::string("x"), std::string("x") + Suffix, std::string("y.img")}) {
        SCOPED_TRACE(given);
        std::string want = given.ends_with(Suffix) ? given : given + Suffix;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ExportHeap e;
        MLValue r = _ml_RunT_export_heap(e.msp, MkString(e.msp, dir_ + "/" + given));
        EXPECT_EQ(r, MLFalse);
        EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{want});
        EXPECT_EQ(CheckHeap(e.msp), "");
    }
}

// The exporter goes on with false; the image resumes with true.
TEST_F(Export, ImageResumesWithTrue)
{
    std::string path = dir_ + "/world";
    {
        ExportHeap e;
        e.msp->calleeSave[0] = MkString(e.msp, "kept");
        ASSERT_EQ(_ml_RunT_export_heap(e.msp, MkString(e.msp, path)), MLFalse);
        EXPECT_EQ(GetString(e.msp->calleeSave[0]), "kept");
    }
    ImageHeader hdr = ReadImageHeader(path + Suffix);
    EXPECT_EQ(hdr.magic, ImageMagic);
    EXPECT_EQ(hdr.kind, KindHeapImage);

    HeapParams params = {0, -1, -1};
    imported_ = ImportHeapImage((path + Suffix).c_str(), &params);
    EXPECT_EQ(imported_->argReg, MLTrue);
    EXPECT_EQ(GetString(imported_->calleeSave[0]), "kept");
}

// An export that cannot write its image leaves the image it would have
// replaced as it was, and no other file.
TEST_F(Export, FailedHeapExportLeavesTheOldImage)
{
    std::string path = dir_ + "/old" + Suffix;
    const std::string good = "the image of an earlier export";
    WriteAll(path, good);
    EXPECT_EXIT(
        {
            LimitFileSize();
            ExportHeap e;
            MLValue r = _ml_RunT_export_heap(e.msp, MkString(e.msp, path));
            bool ok = IsSysErr(e.msp, r, "export failed", "<export-heap>");
            exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(path), good);
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"old" + std::string(Suffix)});
}

// Names that cannot be opened, for both functions.
TEST_F(Export, UnopenableNamesRaiseSysErr)
{
    // The longest name that fits the buffer with its suffix and a zero, in
    // directories whose names the file system accepts.
    std::string longest = dir_;
    while (longest.size() + 1 + 200 + 100 < 1023 - strlen(Suffix))
        longest += "/" + std::string(200, 'd');
    fs::create_directories(longest);
    longest += "/" + std::string(1023 - strlen(Suffix) - longest.size() - 1, 'n');
    ASSERT_EQ(longest.size() + strlen(Suffix), 1023u);
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"no such directory", dir_ + "/missing/x"},
        {"too long for the buffer", std::string(2000, 'a')},
        {"no room for the suffix", longest + "n"},
        {"1023 characters", std::string(1023, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportHeap e;
        EXPECT_TRUE(IsSysErr(e.msp, _ml_RunT_export_heap(e.msp, MkString(e.msp, c.name)),
                             "unable to open file for writing", "<export-heap>"));
        MLValue fn = MkTuple(e.msp, {MkString(e.msp, c.name), StaticValue(handle_v)});
        EXPECT_TRUE(IsSysErr(e.msp, _ml_RunT_export_fun(e.msp, fn), "unable to open file for writing",
                             "<export-fun>"));
    }
    std::string parent = fs::path(longest).parent_path().string();
    EXPECT_TRUE(DirEntries(parent).empty());

    ExportHeap e;
    EXPECT_EQ(_ml_RunT_export_heap(e.msp, MkString(e.msp, longest)), MLFalse);
    EXPECT_EQ(DirEntries(parent), std::vector<std::string>{fs::path(longest).filename().string() + Suffix});
}

TEST_F(Export, FunctionImageEndsTheProcessWithStatusZero)
{
    std::string path = dir_ + "/fn";
    EXPECT_EXIT(
        {
            ExportHeap e;
            MLValue arg = MkTuple(e.msp, {MkString(e.msp, path), StaticValue(handle_v)});
            _ml_RunT_export_fun(e.msp, arg);
            exit(3);  // not reached
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"fn" + std::string(Suffix)});
    ImageHeader hdr = ReadImageHeader(path + Suffix);
    EXPECT_EQ(hdr.magic, ImageMagic);
    EXPECT_EQ(hdr.kind, KindFnImage);
}

TEST_F(Export, FailedFunctionExportDies)
{
    std::string path = dir_ + "/fn" + Suffix;
    const std::string good = "an earlier function image";
    WriteAll(path, good);
    EXPECT_EXIT(
        {
            LimitFileSize();
            ExportHeap e;
            _ml_RunT_export_fun(e.msp, MkTuple(e.msp, {MkString(e.msp, path), StaticValue(handle_v)}));
            exit(3);
        },
        testing::ExitedWithCode(1), "Fatal error -- export failed");
    EXPECT_EQ(ReadAll(path), good);
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"fn" + std::string(Suffix)});
}

}  // namespace
