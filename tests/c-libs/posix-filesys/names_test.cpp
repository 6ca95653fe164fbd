// "POSIX-FileSys": constants, the working directory, opening, and the calls
// that make and remove names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "posix-filesys/posix-filesys.h"
#include "filesys-test.h"

// Compares what the library's calls return or leave on disk with what direct system calls show:
// constants against the C headers, names through lstat, link targets through symlink. Paths are
// mostly relative, so the tests rely on the fixture's fresh working directory. A failing call is
// checked by its errno and by the function name in angle brackets that the raised error carries.
// WriteFile has external linkage because other test files make their files with it too.
void WriteFile(const std::string& path, const std::string& contents)
{
    // O_TRUNC makes the contents replace those of an existing file. The mode counts only when the
    // file is new, and the umask is taken off it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed ASSERT returns from the function it stands in, so it ends WriteFile but not the
    // calling test.
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
    close(fd);
}

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target does
    // not.
    return lstat(path.c_str(), &st) == 0;
}

// The function table, in its order; ML code binds each row by its name.
TEST_F(FileSys, TableHoldsTheFunctionsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_FileSys_Library, {
        {"osval", _ml_P_FileSys_osval},
        {"chdir", _ml_P_FileSys_chdir},
        {"getcwd", _ml_P_FileSys_getcwd},
        {"openf", _ml_P_FileSys_openf},
        {"umask", _ml_P_FileSys_umask},
        {"link", _ml_P_FileSys_link},
        {"rename", _ml_P_FileSys_rename},
        {"symlink", _ml_P_FileSys_symlink},
        {"mkdir", _ml_P_FileSys_mkdir},
        {"mkfifo", _ml_P_FileSys_mkfifo},
        {"unlink", _ml_P_FileSys_unlink},
        {"rmdir", _ml_P_FileSys_rmdir},
        {"readlink", _ml_P_FileSys_readlink},
        {"stat", _ml_P_FileSys_stat},
        {"lstat", _ml_P_FileSys_lstat},
        {"fstat", _ml_P_FileSys_fstat},
        {"access", _ml_P_FileSys_access},
        {"chmod", _ml_P_FileSys_chmod},
        {"fchmod", _ml_P_FileSys_fchmod},
        {"ftruncate", _ml_P_FileSys_ftruncate},
        {"chown", _ml_P_FileSys_chown},
        {"fchown", _ml_P_FileSys_fchown},
        {"utime", _ml_P_FileSys_utime},
        {"pathconf", _ml_P_FileSys_pathconf},
        {"fpathconf", _ml_P_FileSys_fpathconf},
        {"opendir", _ml_P_FileSys_opendir},
        {"readdir", _ml_P_FileSys_readdir},
        {"rewinddir", _ml_P_FileSys_rewinddir},
        {"closedir", _ml_P_FileSys_closedir},
    }));
}

TEST_F(FileSys, OsvalKnowsEveryNameOfItsTable)
{
    const std::pair<const char*, int> rows[] = {
        {"A_EXEC", X_OK}, {"A_FILE", F_OK}, {"A_READ", R_OK}, {"A_WRITE", W_OK},
        {"O_APPEND", O_APPEND}, {"O_CREAT", O_CREAT}, {"O_DSYNC", O_DSYNC}, {"O_EXCL", O_EXCL},
        {"O_NOCTTY", O_NOCTTY}, {"O_NONBLOCK", O_NONBLOCK}, {"O_RDONLY", O_RDONLY},
        {"O_RDWR", O_RDWR}, {"O_RSYNC", O_RSYNC}, {"O_SYNC", O_SYNC}, {"O_TRUNC", O_TRUNC},
        {"O_WRONLY", O_WRONLY}, {"irgrp", S_IRGRP}, {"iroth", S_IROTH}, {"irusr", S_IRUSR},
        {"irwxg", S_IRWXG}, {"irwxo", S_IRWXO}, {"irwxu", S_IRWXU}, {"isgid", S_ISGID},
        {"isuid", S_ISUID}, {"iwgrp", S_IWGRP}, {"iwoth", S_IWOTH}, {"iwusr", S_IWUSR},
        {"ixgrp", S_IXGRP}, {"ixoth", S_IXOTH}, {"ixusr", S_IXUSR},
    };
    for (auto [name, value] : rows)
        EXPECT_EQ(OsVal(name), value) << name;
    // The C library's O_RSYNC is O_SYNC here.
    EXPECT_EQ(OsVal("O_RSYNC"), 0x101000);
    // The literals pin the numbers themselves; the rows above take theirs from the headers.
    EXPECT_EQ(OsVal("O_NONBLOCK"), 0x800);
    EXPECT_EQ(OsVal("A_FILE"), 0);
}

TEST_F(FileSys, OsvalOfAnUnknownNameRaises)
{
    // Near misses: the wrong case, a known name with one more letter, the empty string, and a name
    // that sorts after the others. A match by prefix or without regard to case would show here.
    for (const char* name : {"O_BOGUS", "", "o_rdonly", "A_EXECX", "zzz"}) {
        SysErrInfo e = Raises("osval", Str(name));
        EXPECT_EQ(e.message, "system constant not defined") << name;
        // No system call failed, so the error carries a message but no errno.
        EXPECT_EQ(e.err, std::nullopt) << name;
        EXPECT_EQ(e.traceback, std::vector<std::string>{"<osval>"}) << name;
    }
}

// Directories of 200-byte names, entered one by one with chdir, take the
// path past the stack buffer and then past the first malloc'd one.
TEST_F(FileSys, GetcwdReturnsPathsOfAnyLength)
{
    const std::string name(200, 'd');
    std::string expected = dir_.path();
    // Each level adds 201 bytes, a slash and 200 letters. From a start of 20 bytes, five levels
    // give 1025, the first length over 1023, and eleven give 2231, the first over 2047.
    for (size_t longerThan : {1023, 2047}) {
        while (expected.size() <= longerThan) {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
            Call("chdir", Str(name));
            expected += "/" + name;
        }
        EXPECT_EQ(GetString(Call("getcwd", MLUnit)), expected) << "a path of " << expected.size() << " bytes";
    }
}

TEST_F(FileSys, ChdirAndGetcwd)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    Call("chdir", Str("sub"));
    EXPECT_EQ(GetString(Call("getcwd", MLUnit)), dir_.path() + "/sub");
    // The working directory is now sub, so the file is made there, where the failing chdir looks
    // for it.
    WriteFile("file");
    EXPECT_TRUE(IsErrno(Raises("chdir", Str("file")), ENOTDIR, "<chdir>"));
    EXPECT_TRUE(IsErrno(Raises("chdir", Str("missing")), ENOENT, "<chdir>"));
}

TEST_F(FileSys, OpenfCreatesExclusivelyOnce)
{
    // A mask of 022 leaves the requested 0600 whole, so the mode check below does not depend on
    // the mask the test was started with.
    umask(022);
    // Builds a new argument for each call, so no ML value has to outlive the first openf. OsVal is
    // itself a library call with a string argument, so the flags are worked out before the tuple's
    // parts.
    auto args = [&] {
        uint64_t flags = uint64_t(OsVal("O_CREAT") | OsVal("O_EXCL") | OsVal("O_WRONLY"));
        return Tup({Str("new"), Wd(flags), Wd(0600)});
    };
    int64_t fd = GetInt(Call("openf", args()));
    ASSERT_GE(fd, 0);
    // The access mode is a small number and not a set of independent bits, so it is masked out
    // whole before the comparison.
    EXPECT_EQ(fcntl(int(fd), F_GETFL) & O_ACCMODE, O_WRONLY);
    close(int(fd));
    struct stat st;
    ASSERT_EQ(stat("new", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsErrno(Raises("openf", args()), EEXIST, "<openf>"));
    EXPECT_TRUE(IsErrno(Raises("openf", Tup({Str("missing"), Wd(O_RDONLY), Wd(0)})), ENOENT, "<openf>"));
}

TEST_F(FileSys, UmaskSetsTheMaskAndReturnsTheOldOne)
{
    umask(022);
    EXPECT_EQ(GetWord(Call("umask", Wd(027))), 022u);
    EXPECT_EQ(GetWord(Call("umask", Wd(0x10000 | 007))), 027u) << "only the low 16 bits are the mask";
    // umask can be read only by setting it: this yields the 007 left by the last call and puts the
    // process back to 022.
    EXPECT_EQ(umask(022), 007u);
}

// Each call that makes or removes a name, once as it works and once as it
// fails, in order: later steps rely on the names the earlier ones left.
TEST_F(FileSys, NamesAreMadeAndRemoved)
{
    WriteFile("a", "hello");
    // arg is a function so that each ML argument is built just before its own call and is not held
    // while earlier steps allocate.
    struct Step {
        const char* fn;
        std::function<MLValue()> arg;
        int err;                     // 0: succeeds
        std::function<bool()> done;  // what holds after the step
    };
    // The link gives the file of "a" a second name "b"; the rename turns "b" into "c", so the next
    // rename of "b" finds nothing. Unlinking "c" then removes one of two names, and "a" must
    // remain.
    const std::vector<Step> steps = {
        {"link", [&] { return TwoPaths("a", "b"); }, 0, [] { return Exists("b"); }},
        {"link", [&] { return TwoPaths("missing", "c"); }, ENOENT, [] { return !Exists("c"); }},
        {"rename", [&] { return TwoPaths("b", "c"); }, 0, [] { return !Exists("b") && Exists("c"); }},
        {"rename", [&] { return TwoPaths("b", "d"); }, ENOENT, [] { return !Exists("d"); }},
        {"symlink", [&] { return TwoPaths("a", "s"); }, 0, [] {
             // readlink returns the length and adds no zero byte; a result of 1 with 'a' in front
             // is the whole target.
             char buf[8] = {};
             return readlink("s", buf, sizeof buf) == 1 && buf[0] == 'a';
         }},
        {"symlink", [&] { return TwoPaths("x", "s"); }, EEXIST, [] { return Exists("s"); }},
        {"unlink", [&] { return Str("c"); }, 0, [] { return !Exists("c") && Exists("a"); }},
        {"unlink", [&] { return Str("c"); }, ENOENT, [] { return true; }},
        {"mkdir", [&] { return PathWord("d", 0750); }, 0, [] {
             struct stat st;
             return stat("d", &st) == 0 && S_ISDIR(st.st_mode);
         }},
        {"mkdir", [&] { return PathWord("a", 0750); }, EEXIST, [] { return true; }},
        {"rmdir", [&] { return Str("d"); }, 0, [] { return !Exists("d"); }},
        {"rmdir", [&] { return Str("a"); }, ENOTDIR, [] { return Exists("a"); }},
        {"mkfifo", [&] { return PathWord("a", 0600); }, EEXIST, [] { return true; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.fn) + (step.err ? " failing" : ""));
        if (step.err == 0)
            EXPECT_EQ(Call(step.fn, step.arg()), MLUnit);
        else
            EXPECT_TRUE(IsErrno(Raises(step.fn, step.arg()), step.err, ("<" + std::string(step.fn) + ">").c_str()));
        EXPECT_TRUE(step.done());
    }
}

TEST_F(FileSys, MkfifoMakesAFifo)
{
    Call("mkfifo", PathWord("fifo", 0600));
    MLValue st = Call("stat", Str("fifo"));
    // Field 0 holds the file-type bits of the mode, and 0x1000 is S_IFIFO.
    EXPECT_EQ(GetInt(RecSel(st, 0)), 0x1000);
}

std::string Target(size_t n)
{
    // Repeats a ten-byte piece and cuts it to n bytes: for 1023 that is 102 whole pieces and
    // "com".
    std::string s;
    while (s.size() < n)
        s += "component/";
    s.resize(n);
    return s;
}

// 1023 bytes fit the first buffer; 1024 fill it and take the second road.
TEST_F(FileSys, ReadlinkReturnsTargetsOfAnyLength)
{
    // 4095 bytes is the longest target Linux takes, since its limit of 4096 includes the closing
    // zero.
    for (size_t n : {1, 1023, 1024, 3000, 4095}) {
        std::string target = Target(n);
        std::string link = "link" + std::to_string(n);
        // symlink stores the text without looking it up, so the targets need not exist.
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(GetString(Call("readlink", Str(link))), target) << "a target of " << n << " bytes";
    }
    WriteFile("file");
    EXPECT_TRUE(IsErrno(Raises("readlink", Str("file")), EINVAL, "<readlink>"));
    EXPECT_TRUE(IsErrno(Raises("readlink", Str("missing")), ENOENT, "<readlink>"));
}

// The link of the working directory in procfs says its size is 0, so a
// link longer than the stack buffer is read into one of 2048 bytes first,
// and one longer than that too is read again into a larger buffer.
TEST_F(FileSys, ReadlinkOfTheCwdLinkInALongCwd)
{
    // Each level adds 251 bytes. From a start of 20 bytes, five levels give 1275, which is past
    // 1100 but under 2048, and nine give 2279, past both.
    const std::string name(250, 'c');
    std::string expected = dir_.path();
    for (size_t longer : {1100, 2100}) {
        while (expected.size() <= longer) {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
            ASSERT_EQ(chdir(name.c_str()), 0);
            expected += "/" + name;
        }
        struct stat st;
        ASSERT_EQ(lstat("/proc/self/cwd", &st), 0);
        EXPECT_EQ(GetString(Call("readlink", Str("/proc/self/cwd"))), expected)
            << "the link reports a size of " << st.st_size;
    }
}

}  // namespace
