// runtime started from heap images: from a file (with and without the image
// suffix, and one that opens only once another's lease on it is given up),
// from a function image, and from the image linked into the program; bad
// images end it with status 1.  The resumed ML code prints on the debug
// stream (standard error): the heap image a string of its saved data, the
// function image its first argument.  The image decoder reads the same
// files.  Programs run with an argument vector, so a path may hold any
// character.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte-fields.h"
#include "fork-child.h"
#include "run-process.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stem of this test's files, in its own temporary directory.
std::string Dir()
{
    return testing::TempDir() + "image";
}

// Runs the program argv[0] with the arguments argv.
Outcome Launch(const std::vector<std::string>& argv)
{
    return RunProcess(argv.at(0), argv);
}

// Writes an image of the kind ("heap" or "fn") to path; throws, ending the
// test with the reason, when make-test-image cannot.
std::string MakeImage(const char* kind, const std::string& path)
{
    Outcome o = Launch({TALVO_MAKE_IMAGE_PATH, kind, path});
    if (o.status != 0)
        throw std::runtime_error("cannot make the " + std::string(kind) + " image " + path + " (status " +
                                 std::to_string(o.status) + "): " + o.err);
    return path;
}

std::string Hex(uint64_t n)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%#lx", n);
    return buf;
}

// The image with one byte changed in the first descriptor of generation 1's
// record arena, so that the object's length runs far past the arena.
// Throws when the image is too short for the fields it reads (Get, Set).
std::string WithBadDescriptor(const std::string& img)
{
    std::vector<uint8_t> b(img.begin(), img.end());
    // Image, heap and externs headers, externs, registers, region records.
    size_t arenaTable = 36 + 48 + 8 + Get<uint32_t>(b, 36 + 48 + 4) + 80 + 16 * size_t(Get<uint32_t>(b, 36 + 16));
    Set<uint8_t>(b, Get<uint64_t>(b, arenaTable + 8) + 5, 0x7f);
    return std::string(b.begin(), b.end());
}

const std::string Runtime = TALVO_RUNTIME_PATH;
const std::string Resumed = "resumed the saved heap image\n";

TEST(ImageProcess, HeapImageResumesItsSavedCode)
{
    std::string img = MakeImage("heap", Dir() + ".amd64-darwin");
    Outcome o = Launch({Runtime, "@SMLload=" + img});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, Resumed);
    EXPECT_EQ(o.out, "");
    // Without the suffix the reader retries with it; "verbose" names the file
    // it opened.
    o = Launch({Runtime, "@SMLverbose", "@SMLload=" + Dir()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "loading " + img + " " + std::string(25, '.') + " done\n");
    EXPECT_EQ(o.err, Resumed);
    unlink(img.c_str());
}

TEST(ImageProcess, FunctionImageRunsOnTheCommandLine)
{
    std::string img = MakeImage("fn", Dir() + ".amd64-darwin");
    Outcome o = Launch({Runtime, "@SMLload=" + img, "first", "second"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "first");
    // Runtime options are not the program's arguments.
    o = Launch({Runtime, "@SMLload=" + img, "@SMLquiet", "only"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "only");
    unlink(img.c_str());
}

TEST(ImageProcess, BadImagesEndWithStatusOne)
{
    std::string img = MakeImage("heap", Dir() + ".amd64-darwin");
    std::string bytes = Slurp(img);
    std::string cut = Dir() + "-cut.amd64-darwin";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 100);
    Outcome o = Launch({Runtime, "@SMLload=" + cut});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Fatal error -- big objects of generation 2 at ["), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(") lie past the end (" + Hex(bytes.size() - 100) + ") of heap image \"" + cut + "\""),
              std::string::npos)
        << o.err;
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << WithBadDescriptor(bytes);
    o = Launch({Runtime, "@SMLload=" + cut});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Fatal error -- bad descriptor 0x7f"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" in arena 1,0 ["), std::string::npos) << o.err;
    o = Launch({Runtime, "@SMLload=" + Dir() + "-missing"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("unable to open heap image \"" + Dir() + "-missing\""), std::string::npos) << o.err;
    unlink(img.c_str());
    unlink(cut.c_str());
}

// An open of a FIFO for reading waits for a writer; the runtime's does
// not, and refuses the FIFO at once (the timeout only ends a runtime that
// waits).
TEST(ImageProcess, FifoWithoutWriterIsRefusedAtOnce)
{
    std::string fifo = Dir() + "-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << strerror(errno);
    Outcome o = Launch({"/usr/bin/timeout", "120", Runtime, "@SMLload=" + fifo});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Fatal error -- unable to seek on heap image \"" + fifo + "\" [Illegal seek]"),
              std::string::npos)
        << o.err;
}

// A child process that holds a write lease on a file, as a file server
// does, and gives it up when an open breaks it (the lease's signal,
// SIGIO): an open by another process waits until then.
int LeasedFd = -1;
volatile sig_atomic_t LeaseBroken = 0;

void GiveUpLease(int)
{
    fcntl(LeasedFd, F_SETLEASE, F_UNLCK);
    LeaseBroken = 1;
}

class LeaseHolder {
public:
    // Takes the lease in a new child; error() is 0 once it holds it, else
    // why it could not.
    explicit LeaseHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || (pid_ = fork()) < 0) {
            error_ = errno;
            return;
        }
        if (pid_ == 0) {
            close(ready[0]);
            Hold(path, ready[1]);
        }
        close(ready[1]);
        unsigned char e = EIO;
        if (read(ready[0], &e, 1) != 1)
            e = EIO;
        close(ready[0]);
        error_ = e;
    }
    ~LeaseHolder()
    {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int error() const { return error_; }

    // Whether the child saw an open break its lease and gave it up; it ends
    // then, or after a while without one.
    bool Broken()
    {
        int ws = 0;
        waited_ = waitpid(pid_, &ws, 0) == pid_;
        return waited_ && ChildExitCode(ws) == 0;
    }

private:
    [[noreturn]] static void Hold(const std::string& path, int ready)
    {
        struct sigaction sa = {};
        sa.sa_handler = GiveUpLease;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGIO, &sa, nullptr);
        LeasedFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char e = LeasedFd >= 0 && fcntl(LeasedFd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
        (void)!write(ready, &e, 1);
        for (int i = 0; e == 0 && i < 600 && !LeaseBroken; i++)
            usleep(100000);
        _exit(LeaseBroken ? 0 : 1);
    }

    pid_t pid_ = -1;
    int error_ = 0;
    bool waited_ = false;
};

// The image under the lease is the one loaded, not another one beside it
// under the suffixed name: the function image there would print "other".
TEST(ImageProcess, ImageUnderALeaseIsLoadedOnceTheLeaseIsGivenUp)
{
    std::string img = MakeImage("heap", Dir());
    MakeImage("fn", Dir() + ".amd64-darwin");
    LeaseHolder holder(img);
    if (holder.error() != 0)
        GTEST_SKIP() << "no lease can be taken here: " << strerror(holder.error());
    Outcome o = Launch({"/usr/bin/timeout", "120", Runtime, "@SMLload=" + img, "other"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, Resumed);
    EXPECT_TRUE(holder.Broken()) << "the runtime's open did not meet the lease";
}

TEST(ImageProcess, LinkedInImageIsUsedWithoutLoadOption)
{
    Outcome o = Launch({TALVO_EMBEDDED_PATH});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, Resumed);
    // No "loading" line for the linked-in image: it has no name.
    o = Launch({TALVO_EMBEDDED_PATH, "@SMLverbose"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, std::string(25, '.') + " done\n");
    EXPECT_EQ(o.err, Resumed);
    // "load" still takes a file in preference.
    o = Launch({TALVO_EMBEDDED_PATH, "@SMLload=" + Dir() + "-missing"});
    EXPECT_EQ(o.status, 1);
    // The reader keeps within the length the first word gives, and takes
    // the data it claims beyond that for missing before it reads any.
    o = Launch({TALVO_EMBEDDED_SHORT_PATH});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Fatal error -- big objects of generation 2 at ["), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(") lie past the end (0x"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(") of heap image \"in-memory heap image\""), std::string::npos) << o.err;
    // The program without an image says so.
    o = Launch({Runtime});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Fatal error -- missing in-memory heap image"), std::string::npos) << o.err;
}

TEST(ImageProcess, DecoderReadsTheWritersImages)
{
    if (std::string(TALVO_PYTHON3).empty() || std::string(TALVO_PYTHON3).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "no python3";
    auto dump = [](const std::string& img) { return Launch({TALVO_PYTHON3, TALVO_IMAGE_DUMP, "--check", img}); };
    for (const char* kind : {"heap", "fn"}) {
        std::string img = MakeImage(kind, Dir() + "-" + kind);
        Outcome o = dump(img);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("kind " + std::string(kind[0] == 'h' ? "1 (heap image)" : "2 (function image)")),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find("HeapHeader: numVProcs 1 numGens 5 numArenas 4 numBOKinds 1 numBORegions 1"),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find("arch 'amd64' opsys 'darwin'"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("code gen 2 kind 0"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("<test>"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("CHECK"), std::string::npos) << o.out;
        // A cut image is reported, not decoded past its end.
        std::string bytes = Slurp(img);
        std::ofstream(img, std::ios::binary | std::ios::trunc) << bytes.substr(0, 150);
        o = dump(img);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.out.find("TRUNCATED"), std::string::npos) << o.out;
        unlink(img.c_str());
    }
}

}  // namespace
