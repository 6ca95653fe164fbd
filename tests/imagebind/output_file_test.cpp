// How the output reaches its place.  A regular output appears only whole:
// a write that fails is one "[FATAL ERROR] " line naming the output (or
// LLVM's own "LLVM ERROR: " line), status 1, no new file and an old one as
// it was.  A device, a pipe, a link and a
// descriptor's name are written in place and stay what they were.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "run-imagebind.h"
#include "unprivileged.h"

namespace {

struct Kind {
    std::vector<std::string> flags;
    std::string name;
};

const Kind kKinds[] = {{{}, "object"}, {{"-S"}, "assembly"}, {{"-emit-llvm"}, "IR"}};

void PrintTo(const Kind& k, std::ostream* os)
{
    *os << k.name;
}

std::vector<std::string> Args(const Kind& k, const std::string& out)
{
    std::vector<std::string> args = k.flags;
    args.insert(args.end(), {"-o", out, "h"});
    return args;
}

// A scratch directory with the heap file h, larger than any stream's buffer,
// and an earlier output "out".
const char* const kOldOutput = "the output of an earlier run";

std::string DirWithOldOutput()
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", TestBytes(64 << 10, 7));
    WriteFile(dir + "/out", kOldOutput);
    return dir;
}

void ExpectOldOutputAlone(const std::string& dir)
{
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
    std::string now = ReadFile(dir + "/out");
    EXPECT_TRUE(now == kOldOutput) << "out now holds " << now.size() << " other bytes";
}

// Runs program with args in dir, from a shell that runs the commands of
// setup first (each ended by ';' or "&&").
Outcome RunAfterShell(const std::string& setup, const std::string& program,
                      const std::vector<std::string>& args, const std::string& dir)
{
    std::vector<std::string> sh{"-c", setup + " exec \"$0\" \"$@\"", program};
    sh.insert(sh.end(), args.begin(), args.end());
    return RunProgram("/bin/sh", sh, dir);
}

// Runs imagebind with files limited to a few KiB; a write past the limit
// fails with EFBIG, after SIGXFSZ of the disposition given to "trap".
Outcome RunWithFileSizeLimit(const std::vector<std::string>& args, const std::string& dir,
                             const std::string& xfsz)
{
    return RunAfterShell("ulimit -c 0; ulimit -f 8; trap " + xfsz + " XFSZ;", TALVO_IMAGEBIND_PATH,
                         args, dir);
}

class WriteFailure : public testing::TestWithParam<Kind> {};

TEST_P(WriteFailure, DeviceFullIsReportedAndKept)
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "0123456789");
    Outcome o = RunImagebind(Args(GetParam(), "/dev/full"), dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "[FATAL ERROR] unable to write output file '/dev/full': No space left on device\n");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"h"});
}

TEST_P(WriteFailure, FileTooLargeLeavesOldOutput)
{
    std::string dir = DirWithOldOutput();
    Outcome o = RunWithFileSizeLimit(Args(GetParam(), "out"), dir, "''");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "[FATAL ERROR] unable to write output file 'out': File too large\n");
    ExpectOldOutputAlone(dir);
}

// The signal's default action ends the process, which removes its
// temporary file first.
TEST_P(WriteFailure, EndBySignalLeavesOldOutput)
{
    std::string dir = DirWithOldOutput();
    Outcome o = RunWithFileSizeLimit(Args(GetParam(), "out"), dir, "-");
    EXPECT_EQ(o.signal, SIGXFSZ) << "status " << o.status << ", " << o.err;
    ExpectOldOutputAlone(dir);
}

// An error that the tests' build of imagebind injects once the output is
// written, before it is put in place (TALVO_INJECTED_ERROR), and how the
// run then ends: an error of LLVM's as LLVM ends it, a stack overflow by
// SIGSEGV, whose handler has a stack of its own to run on.
struct InjectedError {
    std::string kind;
    int status;  // -1 when a signal ends the run
    int signal;
    std::string err;
    std::string label;
};

// An allocation that fails ends the run by abort, whose SIGABRT, ignored
// here, is not caught: only LLVM's handler can remove the temporary.
const InjectedError kInjectedErrors[] = {
    {"", 1, 0, "LLVM ERROR: fatal error injected before 'out' is put in place\n", "fatal"},
    {"bad-alloc", -1, SIGABRT, "LLVM ERROR: out of memory\n", "bad_alloc"},
    {"new", -1, SIGABRT, "LLVM ERROR: out of memory\n", "new"},
    {"stack-overflow", -1, SIGSEGV, "", "stack_overflow"},
};

void PrintTo(const InjectedError& e, std::ostream* os)
{
    *os << e.label;
}

class InjectedFailure : public testing::TestWithParam<std::tuple<Kind, InjectedError>> {};

// The error ends the run, and removes the temporary first.
TEST_P(InjectedFailure, LeavesOldOutput)
{
    const auto& [kind, e] = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (e.kind == "new")
        GTEST_SKIP() << "AddressSanitizer's new reports a failure itself, without a new handler";
#endif
    std::string dir = DirWithOldOutput();
    // AddressSanitizer would take a stack overflow's SIGSEGV for itself and
    // abort, where imagebind's own handler is to be seen.
    Outcome o = RunAfterShell("ulimit -c 0; trap '' ABRT; export TALVO_INJECTED_ERROR=" + e.kind +
                                  "; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0\";",
                              TALVO_IMAGEBIND_INJECTED_ERROR_PATH, Args(kind, "out"), dir);
    EXPECT_EQ(o.status, e.status);
    EXPECT_EQ(o.signal, e.signal);
    EXPECT_EQ(o.err, e.err);
    ExpectOldOutputAlone(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InjectedFailure,
    testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kInjectedErrors)),
    [](const testing::TestParamInfo<std::tuple<Kind, InjectedError>>& i) {
        return std::get<0>(i.param).name + "_" + std::get<1>(i.param).label;
    });

// How a run under a bound of its address space ended, for messages.
std::string Describe(const Outcome& o)
{
    return "status " + std::to_string(o.status) + ", signal " + std::to_string(o.signal) + ", " +
           (o.err.empty() ? "nothing" : "'" + o.err + "'") + " on stderr";
}

// Whether the run ended as an allocation that fails ends it, or with any
// other documented fatal line.
bool EndedByOneFatalLine(const Outcome& o)
{
    if (o.signal == SIGABRT)
        return o.err == "LLVM ERROR: out of memory\n";
    bool oneLine = !o.err.empty() && o.err.find('\n') == o.err.size() - 1;
    return o.status == 1 && oneLine &&
           (o.err.starts_with("[FATAL ERROR] ") || o.err.starts_with("LLVM ERROR: "));
}

// Whether the run ended before imagebind ran: the loader could not map the
// program or a library it needs, or the kernel could not start it.
bool NeverStarted(const Outcome& o)
{
    bool loader = o.err.find("error while loading shared libraries") != std::string::npos;
    return (o.status == 127 && loader) ||
           o.signal == SIGSEGV || o.signal == SIGKILL;
}

class OutOfMemory : public testing::TestWithParam<Kind> {};

// Under every bound of the address space, from one too small to start the
// program up to the first that is large enough, in steps of 2 MiB, the run
// writes the output or ends with one fatal line, the old output as it was
// and no temporary left: allocations fail while the image is read, while
// LLVM builds its constant, and while the output is emitted.
TEST_P(OutOfMemory, EveryBoundEndsWithOneFatalLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any bound here";
#endif
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", TestBytes(8 << 20, 5));
    WriteFile(dir + "/out", kOldOutput);
    bool started = false;
    int endings = 0;
    for (uint64_t kib = 8 << 10; kib <= uint64_t(1) << 20; kib += 2 << 10) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        Outcome o = RunAfterShell("ulimit -c 0; ulimit -v " + std::to_string(kib) + ";",
                                  TALVO_IMAGEBIND_PATH, Args(GetParam(), "out"), dir);
        if (o.status == 0) {
            EXPECT_TRUE(started) << "no bound was too small";
            EXPECT_GT(endings, 2) << "too few bounds under which the run ran out of memory";
            EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
            EXPECT_NE(ReadFile(dir + "/out"), kOldOutput);
            return;
        }
        if (!started && NeverStarted(o))
            continue;
        started = true;
        endings++;
        EXPECT_TRUE(EndedByOneFatalLine(o)) << Describe(o);
        ExpectOldOutputAlone(dir);
        if (testing::Test::HasFailure())
            return;
    }
    ADD_FAILURE() << "no bound up to 1 GiB was large enough";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutOfMemory, testing::ValuesIn(kKinds));

// A rename over an immutable file fails even for root; setting the flag
// needs root, so other users skip this.
class ImmutableFlag {
public:
    explicit ImmutableFlag(const std::string& path) : path_(path) { set_ = Change(true); }
    ~ImmutableFlag()
    {
        if (set_)
            Change(false);
    }
    bool set() const { return set_; }

private:
    bool Change(bool on)
    {
        int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }
    std::string path_;
    bool set_;
};

TEST_P(WriteFailure, FailedRenameLeavesOldOutput)
{
    std::string dir = DirWithOldOutput();
    ImmutableFlag flag(dir + "/out");
    if (!flag.set())
        GTEST_SKIP() << "cannot make a file immutable here";
    Outcome o = RunImagebind(Args(GetParam(), "out"), dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "[FATAL ERROR] unable to write output file 'out': Operation not permitted\n");
    ExpectOldOutputAlone(dir);
}

// Without a temporary file there is no output, so an existing file stays
// even where it could be written in place.  The directory and the file are
// the checking user's own, so that only the directory's mode refuses; the
// modes are set here, whatever the umask made them.
TEST_P(WriteFailure, DirectoryWithoutWritePermission)
{
    std::string dir = DirWithOldOutput();
    GiveToUnprivilegedUser(dir);
    GiveToUnprivilegedUser(dir + "/out");
    ASSERT_EQ(chmod((dir + "/h").c_str(), 0644), 0);
    ASSERT_EQ(chmod((dir + "/out").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    RunUnprivileged(dir, [&] {
        Outcome o = RunImagebind(Args(GetParam(), "out"), "");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "[FATAL ERROR] unable to open output file 'out': Permission denied\n");
        ExpectOldOutputAlone(".");
    }, {TALVO_IMAGEBIND_PATH});
    chmod(dir.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteFailure, testing::ValuesIn(kKinds));

// --- Outputs that are written -------------------------------------------

bool IsIR(const std::string& text)
{
    return text.rfind("; ModuleID = 'heap-image'\n", 0) == 0 &&
           text.find("@talvo_heap_image = constant") != std::string::npos;
}

mode_t Umask()
{
    mode_t m = umask(022);
    umask(m);
    return m;
}

// An output's directory, as the command line names it, and its label.
struct OutputDir {
    std::string dir;   // "" for the working directory
    std::string name;  // the output's name in it
    std::string label;
};

// A '%' in a directory's name is a character like any other, with a space
// beside it or a '-' first (named with "./" in front, which no option has).
const OutputDir kOutputDirs[] = {
    {"", "out", "working_directory"},
    {"100%", "100%/out", "percent_last"},
    {"y%", "y%/out", "percent_after_y"},
    {"%%", "%%/out", "two_percents"},
    {"a %", "a %/out", "space_percent"},
    {"-y%", "./-y%/-%.o", "leading_dash"},
    {"a/b", "a/b/out", "two_levels"},
};

void PrintTo(const OutputDir& d, std::ostream* os)
{
    *os << d.label;
}

// Every name that a '%' of name spelled as a lowercase hex digit gives, as
// LLVM's unique names spell it; none when name holds no '%'.
std::vector<std::string> HexSpellings(const std::string& name)
{
    size_t at = name.find('%');
    if (at == std::string::npos)
        return {};
    std::vector<std::string> all;
    for (char digit : std::string_view("0123456789abcdef")) {
        std::string one = name;
        one[at] = digit;
        std::vector<std::string> more = HexSpellings(one);
        if (more.empty())
            all.push_back(one);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

// A directory's times set long ago, which any entry made or removed in it
// moves to now.
const timespec kLongAgo = {1000000000, 0};

void SetLongAgo(const std::string& dir)
{
    const timespec times[2] = {kLongAgo, kLongAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0) << dir;
}

bool UntouchedSince(const std::string& dir, const timespec& t)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && st.st_mtim.tv_sec == t.tv_sec &&
           st.st_mtim.tv_nsec == t.tv_nsec;
}

// The directories from dir down to dir/sub, that one excluded.
std::vector<std::string> DirectoriesAbove(const std::string& dir, const std::string& sub)
{
    if (sub.empty())
        return {};
    std::vector<std::string> above{dir};
    for (size_t slash = sub.find('/'); slash != std::string::npos; slash = sub.find('/', slash + 1))
        above.push_back(dir + "/" + sub.substr(0, slash));
    return above;
}

class OutputDirectory : public testing::TestWithParam<OutputDir> {};

// A new or replaced output has the permissions that a created file gets,
// and no other file is left beside it.  Its temporary lies in its own
// directory whatever that directory's name holds: beside it stand the
// directories that a '%' read as a digit would name, and none of them, nor
// any directory above the output's, ever holds an entry, not even for a
// while (their times show it, to root as well).
TEST_P(OutputDirectory, RegularFileIsCreatedOrReplaced)
{
    const OutputDir& d = GetParam();
    for (bool existed : {false, true}) {
        std::string dir = ScratchDir();
        WriteFile(dir + "/h", "0123456789");
        std::vector<std::string> siblings = HexSpellings(d.dir);
        for (const std::string& s : siblings) {
            std::filesystem::create_directory(dir + "/" + s);
            ASSERT_NO_FATAL_FAILURE(SetLongAgo(dir + "/" + s));
        }
        std::string place = dir + "/" + d.dir;
        std::filesystem::create_directories(place);
        std::string out = dir + "/" + d.name;
        if (existed)
            WriteFile(out, kOldOutput);
        std::vector<std::string> above = DirectoriesAbove(dir, d.dir);
        for (const std::string& a : above)
            ASSERT_NO_FATAL_FAILURE(SetLongAgo(a));
        Outcome o = RunImagebind({"-emit-llvm", "-o", d.name, "h"}, dir);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsIR(ReadFile(out))) << "existed: " << existed;
        std::string file = std::filesystem::path(out).filename().string();
        std::vector<std::string> beside{file};
        if (d.dir.empty())
            beside.insert(beside.begin(), "h");
        EXPECT_EQ(Entries(place), beside) << "existed: " << existed;
        for (const std::string& s : siblings)
            EXPECT_TRUE(UntouchedSince(dir + "/" + s, kLongAgo) && Entries(dir + "/" + s).empty())
                << s << " was written; existed: " << existed;
        for (const std::string& a : above)
            EXPECT_TRUE(UntouchedSince(a, kLongAgo)) << a << " was written; existed: " << existed;
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~Umask()) << "existed: " << existed;
    }
}

INSTANTIATE_TEST_SUITE_P(Dirs, OutputDirectory, testing::ValuesIn(kOutputDirs),
                         [](const testing::TestParamInfo<OutputDir>& i) { return i.param.label; });

// An absolute output name whose leading slashes are two or more: the
// system reads "//x.o" as "/x.o".
struct SlashedName {
    std::string slashes;  // before the directory
    bool inRoot;          // the output's directory is "/", else a scratch one
    std::string label;
};

const SlashedName kSlashedNames[] = {
    {"//", true, "two_slashes_in_root"},
    {"///", true, "three_slashes_in_root"},
    {"//", false, "two_slashes_before_a_directory"},
};

void PrintTo(const SlashedName& n, std::ostream* os)
{
    *os << n.label;
}

class SlashedOutput : public testing::TestWithParam<SlashedName> {};

// Held by a row that writes in "/" for the whole of it, as by every other
// (CTest runs them at once): another row's temporary there, met while
// that row runs, would be taken for one left behind.
class RootDirectoryLock {
public:
    RootDirectoryLock() : fd_(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(fd_, 0) << strerror(errno);
        EXPECT_EQ(flock(fd_, LOCK_EX), 0) << strerror(errno);
    }
    ~RootDirectoryLock() { close(fd_); }
    RootDirectoryLock(const RootDirectoryLock&) = delete;
    RootDirectoryLock& operator=(const RootDirectoryLock&) = delete;

private:
    int fd_;
};

// The temporary lies in the output's directory, never in the working one:
// imagebind runs in a directory that has been removed, where no file can be
// made.  In "/", which only root may write, the output appears, or, for
// another user or in a read-only "/", the temporary cannot be made there,
// for the reason that the system gives for "/".
TEST_P(SlashedOutput, TemporaryLiesInTheOutputsDirectory)
{
    const SlashedName& n = GetParam();
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "0123456789");
    std::string file = "talvo-imagebind-" + std::to_string(getpid()) + ".ll";
    std::string place = n.inRoot ? "/" : dir + "/out/";
    std::optional<RootDirectoryLock> lock;
    if (n.inRoot)
        lock.emplace();
    std::filesystem::create_directories(dir + "/gone");
    std::string name = n.slashes + place.substr(1) + file;
    if (!n.inRoot)
        std::filesystem::create_directories(place);
    Outcome o = RunAfterShell("cd gone && rmdir ../gone &&", TALVO_IMAGEBIND_PATH,
                              {"-emit-llvm", "-o", name, dir + "/h"}, dir);
    bool writable = access(place.c_str(), W_OK) == 0;
    std::string why = writable ? "" : std::strerror(errno);
    if (writable) {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsIR(ReadFile(place + file)));
    } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "[FATAL ERROR] unable to open output file '" + name + "': " + why + "\n");
    }
    for (const std::string& e : Entries(place))
        EXPECT_FALSE(e.starts_with("imagebind-") && e.ends_with(".tmp"))
            << place << e << " is left";
    if (writable) {
        std::error_code ec;
        std::filesystem::remove(place + file, ec);
        EXPECT_FALSE(ec) << place << file << ": " << ec.message();
    }
    std::vector<std::string> left{"h"};
    if (!n.inRoot)
        left.push_back("out");
    EXPECT_EQ(Entries(dir), left);
}

INSTANTIATE_TEST_SUITE_P(Names, SlashedOutput, testing::ValuesIn(kSlashedNames),
                         [](const testing::TestParamInfo<SlashedName>& i) { return i.param.label; });

// A replaced output is a new file: a read-only one in a writable directory
// is replaced as well, the new one has the permissions that a created file
// gets, and another hard link to the old file keeps the old content.
TEST(OutputPlace, ReplacedFileIsNewFile)
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "0123456789");
    WriteFile(dir + "/out", kOldOutput);
    ASSERT_EQ(chmod((dir + "/out").c_str(), 0444), 0);
    std::filesystem::create_hard_link(dir + "/out", dir + "/other");
    Outcome o = RunImagebind({"-emit-llvm", "-o", "out", "h"}, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(IsIR(ReadFile(dir + "/out")));
    EXPECT_EQ(ReadFile(dir + "/other"), kOldOutput);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "other", "out"}));
    struct stat st;
    ASSERT_EQ(stat((dir + "/out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~Umask());
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What imagebind writes of dir/h in kind k to a new regular file.
std::string RegularOutput(const Kind& k, const std::string& dir)
{
    std::filesystem::create_directory(dir + "/ref");
    Outcome o = RunImagebind(Args(k, "ref/out"), dir);
    EXPECT_EQ(o.status, 0) << o.err;
    std::string bytes = ReadFile(dir + "/ref/out");
    std::filesystem::remove_all(dir + "/ref");
    return bytes;
}

// The heap file h, larger than any stream's or pipe's buffer, in a fresh
// scratch directory.
std::string DirWithLargeHeap()
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", TestBytes(256 << 10, 11));
    return dir;
}

// Whether a holds b, without printing either (an object is binary).
testing::AssertionResult SameBytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return testing::AssertionFailure()
           << a.size() << " bytes where " << b.size() << " were due, the first difference at "
           << i;
}

class LinkOutput : public testing::TestWithParam<Kind> {};

// A symbolic link to a regular file stays a link, and the file it leads to
// is written in place: the same file, now holding the output.
TEST_P(LinkOutput, FileIsWrittenThroughLink)
{
    std::string dir = DirWithLargeHeap();
    std::string expected = RegularOutput(GetParam(), dir);
    std::filesystem::create_directories(dir + "/real");
    WriteFile(dir + "/real/out", kOldOutput);
    ino_t before = Inode(dir + "/real/out");
    std::filesystem::create_symlink("real/out", dir + "/out");
    Outcome o = RunImagebind(Args(GetParam(), "out"), dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out"));
    EXPECT_EQ(Inode(dir + "/real/out"), before);
    EXPECT_TRUE(SameBytes(ReadFile(dir + "/real/out"), expected));
    EXPECT_EQ(Entries(dir + "/real"), std::vector<std::string>{"out"});
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out", "real"}));
}

// A link to nothing stays a link; the kernel creates the file it leads to.
TEST_P(LinkOutput, DanglingLinkCreatesItsFile)
{
    std::string dir = DirWithLargeHeap();
    std::string expected = RegularOutput(GetParam(), dir);
    std::filesystem::create_directories(dir + "/real");
    std::filesystem::create_symlink("real/new", dir + "/out");
    Outcome o = RunImagebind(Args(GetParam(), "out"), dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out"));
    EXPECT_TRUE(SameBytes(ReadFile(dir + "/real/new"), expected));
    EXPECT_EQ(Entries(dir + "/real"), std::vector<std::string>{"new"});
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out", "real"}));
}

// Nothing replaces what a link leads to, so a write that fails leaves there
// what was written, whether the file existed or not.
TEST_P(LinkOutput, FailedWriteLeavesPartWhereLinkLeads)
{
    for (bool existed : {false, true}) {
        std::string dir = DirWithLargeHeap();
        std::filesystem::create_directories(dir + "/real");
        if (existed)
            WriteFile(dir + "/real/out", kOldOutput);
        std::filesystem::create_symlink("real/out", dir + "/out");
        Outcome o = RunWithFileSizeLimit(Args(GetParam(), "out"), dir, "''");
        EXPECT_EQ(o.status, 1) << "existed: " << existed;
        EXPECT_EQ(o.err, "[FATAL ERROR] unable to write output file 'out': File too large\n");
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out"));
        std::string part = ReadFile(dir + "/real/out");
        EXPECT_TRUE(!part.empty() && part != kOldOutput) << "existed: " << existed;
        EXPECT_EQ(Entries(dir + "/real"), std::vector<std::string>{"out"});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkOutput, testing::ValuesIn(kKinds));

// A link that another user planted in a shared directory (sticky and
// world-writable, as /tmp) is followed only as the kernel's open follows
// it: where the kernel refuses (fs.protected_symlinks), the output cannot be
// opened; where it does not, the file the link leads to is written in
// place.  That file is never replaced.  Only root can give the link another
// owner; for other users it is their own, which the kernel follows.
TEST(OutputPlace, PlantedLinkMeetsKernelChecks)
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "0123456789");
    WriteFile(dir + "/victim", kOldOutput);
    ino_t before = Inode(dir + "/victim");
    std::string shared = dir + "/shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string link = shared + "/out";
    std::filesystem::create_symlink("../victim", link);
    (void)lchown(link.c_str(), 65534, 65534);
    int probe = open(link.c_str(), O_WRONLY);
    bool refused = probe < 0 && errno == EACCES;
    if (probe >= 0)
        close(probe);

    Outcome o = RunImagebind({"-emit-llvm", "-o", "shared/out", "h"}, dir);
    if (refused) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err,
                  "[FATAL ERROR] unable to open output file 'shared/out': Permission denied\n");
        EXPECT_EQ(ReadFile(dir + "/victim"), kOldOutput);
    } else {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(IsIR(ReadFile(dir + "/victim")));
    }
    EXPECT_EQ(Inode(dir + "/victim"), before) << "refused by the kernel: " << refused;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Entries(shared), std::vector<std::string>{"out"});
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "shared", "victim"}));
}

// --- Names of open descriptors ------------------------------------------

struct Redirected {
    std::string name;   // the output name
    std::string shell;  // runs imagebind ("$0" "$@") with log behind the name
    std::string label;
};

// Each log is opened to append, but the last, which is opened to read and
// write and read to its end.
const Redirected kRedirected[] = {
    {"/dev/stdout", "exec \"$0\" \"$@\" >>log", "stdout"},
    {"/dev/fd/3", "exec \"$0\" \"$@\" 3>>log", "fd3"},
    {"/proc/self/fd/4", "exec \"$0\" \"$@\" 4>>log", "proc_fd4"},
    {"/dev/stdout", "exec 1<>log; cat <&1 >/dev/null; exec \"$0\" \"$@\"", "stdout_at_end"}};

void PrintTo(const Redirected& r, std::ostream* os)
{
    *os << r.label;
}

class DescriptorName : public testing::TestWithParam<std::tuple<Kind, Redirected>> {};

// The output goes where the descriptor writes: after what the log already
// holds, which stays the same file.  Opening the name anew would truncate
// the log, and a rename would replace it.
TEST_P(DescriptorName, AppendsToWhatTheLogHolds)
{
    const auto& [kind, r] = GetParam();
    std::string dir = DirWithLargeHeap();
    std::string expected = RegularOutput(kind, dir);
    WriteFile(dir + "/log", kOldOutput);
    ino_t before = Inode(dir + "/log");
    std::vector<std::string> sh{"-c", r.shell, TALVO_IMAGEBIND_PATH};
    std::vector<std::string> args = Args(kind, r.name);
    sh.insert(sh.end(), args.begin(), args.end());
    Outcome o = RunProgram("/bin/sh", sh, dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Inode(dir + "/log"), before);
    EXPECT_TRUE(SameBytes(ReadFile(dir + "/log"), kOldOutput + expected));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "log"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DescriptorName,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::ValuesIn(kRedirected)));

TEST(OutputPlace, DescriptorNotOpenIsNoOutput)
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", "0123456789");
    Outcome o = RunImagebind({"-o", "/dev/fd/9", "h"}, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "[FATAL ERROR] unable to open output file '/dev/fd/9': Bad file descriptor\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"h"});
}

// --- Pipes ---------------------------------------------------------------

// What the FIFO, open for reading without waiting, receives from the
// started process p until p has ended (its standard output, which it writes
// nothing to, is at its end) and the FIFO is empty.
std::string ReadFifoWhileRunning(int fifo, const StartedProcess& p)
{
    std::string got;
    char buf[1 << 16];
    for (bool ended = false;;) {
        pollfd fds[2] = {{fifo, POLLIN, 0}, {p.out, POLLIN, 0}};
        poll(fds, 2, 100);
        ssize_t n;
        while ((n = read(fifo, buf, sizeof buf)) > 0)
            got.append(buf, size_t(n));
        if (ended)
            return got;
        ended = (fds[1].revents & POLLHUP) != 0;
    }
}

class PipeOutput : public testing::TestWithParam<Kind> {};

// The pipe is opened for reading first, without waiting for a writer, so
// imagebind's open never waits; the output is many times the pipe's
// buffer.  An object, which cannot be patched in a pipe, reaches it whole.
TEST_P(PipeOutput, IsWrittenInPlace)
{
    std::string dir = DirWithLargeHeap();
    std::string expected = RegularOutput(GetParam(), dir);
    std::string fifo = dir + "/out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    StartedProcess p = StartProgram(TALVO_IMAGEBIND_PATH, Args(GetParam(), "out"), dir);
    std::string got = ReadFifoWhileRunning(fd, p);
    close(fd);
    Outcome o = FinishProcess(p);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(SameBytes(got, expected));
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PipeOutput, testing::ValuesIn(kKinds));

}  // namespace
