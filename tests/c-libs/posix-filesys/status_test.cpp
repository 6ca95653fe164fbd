// "POSIX-FileSys": file status, permissions, ownership, length, times and
// path-configuration limits.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "filesys-test.h"
#include "unprivileged.h"

namespace {

// Holds the library's status record against the struct stat that the system gives for the same
// path, and checks the calls that change a file by reading its status back. Stat fetches the
// reference, ExpectStatus walks the eleven fields, and Ns folds a timespec into the single
// nanosecond count that the record uses for times. Changes are mostly read back through the system
// and not through the library, so a mistake made alike in setting and reading would still show.
int64_t Ns(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The status record against stat(2)'s, field by field.
void ExpectStatus(MLValue rec, const struct stat& st)
{
    // A wrong length stops here, before RecSel could select past the end of the record.
    ASSERT_EQ(RecordLength(rec), 11u);
    EXPECT_EQ(GetInt(RecSel(rec, 0)), int64_t(st.st_mode & S_IFMT)) << "file type";
    // 0xDFF is 0777 plus the set-user-ID and set-group-ID bits; the bit it leaves out, 0x200, is
    // the sticky one.
    EXPECT_EQ(GetWord(RecSel(rec, 1)), uint64_t(st.st_mode & 0xDFF)) << "mode, without the sticky bit";
    EXPECT_EQ(GetWord(RecSel(rec, 2)), uint64_t(st.st_ino)) << "ino";
    EXPECT_EQ(GetWord(RecSel(rec, 3)), uint64_t(st.st_dev)) << "dev, all 64 bits";
    EXPECT_EQ(GetWord(RecSel(rec, 4)), uint64_t(st.st_nlink)) << "nlink";
    EXPECT_EQ(GetWord(RecSel(rec, 5)), uint64_t(st.st_uid)) << "uid";
    EXPECT_EQ(GetWord(RecSel(rec, 6)), uint64_t(st.st_gid)) << "gid";
    EXPECT_EQ(GetWord(RecSel(rec, 7)), uint64_t(st.st_size)) << "size";
    EXPECT_EQ(int64_t(GetWord(RecSel(rec, 8))), Ns(st.st_atim)) << "atime";
    EXPECT_EQ(int64_t(GetWord(RecSel(rec, 9))), Ns(st.st_mtim)) << "mtime";
    EXPECT_EQ(int64_t(GetWord(RecSel(rec, 10))), Ns(st.st_ctim)) << "ctime";
}

struct stat Stat(const char* path)
{
    // lstat describes a link itself, so Stat("link") is the reference for the library's lstat,
    // while stat of a link is compared with Stat("file"). On failure the zeroed structure is
    // returned.
    struct stat st = {};
    EXPECT_EQ(lstat(path, &st), 0) << path;
    return st;
}

TEST_F(FileSys, StatLstatAndFstatGiveWhatStatGives)
{
    WriteFile("file", "twelve bytes");
    // chmod sets the mode exactly, where the mode given at creation would lose the umask's bits.
    // All changes come before the first comparison, since chmod and link also move the change
    // time.
    ASSERT_EQ(chmod("file", 04751), 0);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    ASSERT_EQ(chmod("dir", 01777), 0);
    ASSERT_EQ(symlink("file", "link"), 0);
    ASSERT_EQ(link("file", "second"), 0);

    ExpectStatus(Call("stat", Str("file")), Stat("file"));
    ExpectStatus(Call("stat", Str("link")), Stat("file"));
    ExpectStatus(Call("lstat", Str("link")), Stat("link"));
    MLValue dir = Call("stat", Str("dir"));
    EXPECT_EQ(GetInt(RecSel(dir, 0)), 0x4000);
    EXPECT_EQ(GetWord(RecSel(dir, 1)), 0777u) << "the sticky bit is dropped";
    ExpectStatus(Call("stat", Str("dir")), Stat("dir"));

    int fd = open("file", O_RDONLY);
    ASSERT_GE(fd, 0);
    MLValue viaFd = Call("fstat", MkInt(fd));
    close(fd);
    ExpectStatus(viaFd, Stat("file"));
    EXPECT_EQ(GetWord(RecSel(viaFd, 1)), 04751u) << "set-user-ID is passed";
    // "file" and "second" are two names of one inode, hence two links.
    EXPECT_EQ(GetWord(RecSel(viaFd, 4)), 2u);
}

TEST_F(FileSys, StatFailuresNameTheStatSource)
{
    WriteFile("file");
    EXPECT_TRUE(IsErrno(Raises("stat", Str("missing")), ENOENT, "<stat>"));
    // lstat and fstat raise under the source name of stat, not under their own.
    EXPECT_TRUE(IsErrno(Raises("lstat", Str("file/x")), ENOTDIR, "<stat>"));
    EXPECT_TRUE(IsErrno(Raises("fstat", MkInt(-1)), EBADF, "<stat>"));
}

TEST_F(FileSys, AccessAnswersWithoutRaising)
{
    WriteFile("file");
    EXPECT_EQ(Call("access", PathWord("file", uint64_t(OsVal("A_FILE")))), MLTrue);
    EXPECT_EQ(Call("access", PathWord("file", uint64_t(OsVal("A_READ") | OsVal("A_WRITE")))), MLTrue);
    EXPECT_EQ(Call("access", PathWord("missing", uint64_t(OsVal("A_FILE")))), MLFalse);
    // A path that runs through a plain file is an error of another kind than an absent name, and
    // it too is answered with false.
    EXPECT_EQ(Call("access", PathWord("file/x", uint64_t(OsVal("A_READ")))), MLFalse);
}

// The file is the checking user's own, so that its owner's bits decide.
TEST_F(FileSys, AccessIsRefusedWhereModeBitsSaySo)
{
    // For root, access grants reading and writing whatever the mode bits say, so the refusal can
    // be seen only as another user. The directory is handed over first, because that user has to
    // create the file in it.
    GiveToUnprivilegedUser(dir_.path());
    RunUnprivileged(dir_.path(), [&] {
        WriteFile("file");
        ASSERT_EQ(chmod("file", 0400), 0);
        EXPECT_EQ(Call("access", PathWord("file", uint64_t(OsVal("A_READ")))), MLTrue);
        EXPECT_EQ(Call("access", PathWord("file", uint64_t(OsVal("A_WRITE")))), MLFalse);
    });
}

TEST_F(FileSys, ChmodAndFchmodSetTheModeBits)
{
    WriteFile("file");
    Call("chmod", PathWord("file", 0640));
    EXPECT_EQ(Stat("file").st_mode & 07777, 0640u);
    int fd = open("file", O_RDONLY);
    ASSERT_GE(fd, 0);
    Call("fchmod", Tup({MkInt(fd), Wd(0604)}));
    EXPECT_EQ(Stat("file").st_mode & 07777, 0604u);
    close(fd);
    EXPECT_TRUE(IsErrno(Raises("chmod", PathWord("missing", 0600)), ENOENT, "<chmod>"));
    // fd was closed above, so its number no longer names an open file.
    EXPECT_TRUE(IsErrno(Raises("fchmod", Tup({MkInt(fd), Wd(0600)})), EBADF, "<fchmod>"));
}

TEST_F(FileSys, FtruncateSetsTheLength)
{
    WriteFile("file", "0123456789");
    // ftruncate needs a descriptor open for writing.
    int fd = open("file", O_RDWR);
    ASSERT_GE(fd, 0);
    // The ten-byte file is first extended to 100, then cut to 3, then emptied.
    for (uint64_t len : {100u, 3u, 0u}) {
        Call("ftruncate", Tup({MkInt(fd), Wd(len)}));
        EXPECT_EQ(uint64_t(Stat("file").st_size), len);
    }
    close(fd);
    EXPECT_TRUE(IsErrno(Raises("ftruncate", Tup({MkInt(fd), Wd(0)})), EBADF, "<ftruncate>"));
}

TEST_F(FileSys, ChownAndFchownToTheCallersOwnIds)
{
    WriteFile("file");
    // An unprivileged process may not give a file away but may set its own ids, so this works for
    // any user.
    uint64_t uid = getuid(), gid = getgid();
    Call("chown", Tup({Str("file"), Wd(uid), Wd(gid)}));
    int fd = open("file", O_RDONLY);
    ASSERT_GE(fd, 0);
    Call("fchown", Tup({MkInt(fd), Wd(uid), Wd(gid)}));
    close(fd);
    struct stat st = Stat("file");
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_TRUE(IsErrno(Raises("chown", Tup({Str("missing"), Wd(uid), Wd(gid)})), ENOENT, "<chown>"));
    EXPECT_TRUE(IsErrno(Raises("fchown", Tup({MkInt(fd), Wd(uid), Wd(gid)})), EBADF, "<fchown>"));
}

TEST_F(FileSys, UtimeSetsTimesToMicroseconds)
{
    WriteFile("file");
    // The times go in as nanoseconds and are kept to the microsecond: 1234567890123456789 loses
    // its last 789 and the modification time its last 321.
    const uint64_t atime = 1234567890123456789, mtime = 987654321987654321;
    Call("utime", Tup({Str("file"), Wd(atime), Wd(mtime)}));
    struct stat st = Stat("file");
    EXPECT_EQ(Ns(st.st_atim), 1234567890123456000);
    EXPECT_EQ(Ns(st.st_mtim), 987654321987654000);
    EXPECT_TRUE(IsErrno(Raises("utime", Tup({Str("missing"), Wd(0), Wd(0)})), ENOENT, "<utime>"));
}

// An access time of -1 means now for both times, whatever the
// modification time says.
TEST_F(FileSys, UtimeWithMinusOneSetsNow)
{
    WriteFile("file");
    ASSERT_EQ(utimes("file", nullptr), 0);
    // Times shortly after 1970 make a call that changed nothing fail the checks below.
    const struct timeval old[2] = {{1000, 0}, {2000, 0}};
    ASSERT_EQ(utimes("file", old), 0);
    time_t before = time(nullptr);
    // All ones is -1 as a signed word. The 5000000000 is five seconds after 1970; if it were used,
    // st_mtim would fall far below the lower bound.
    Call("utime", Tup({Str("file"), Wd(~uint64_t(0)), Wd(5000000000)}));
    time_t after = time(nullptr);
    struct stat st = Stat("file");
    for (const struct timespec& t : {st.st_atim, st.st_mtim}) {
        // File times can come from a coarser clock than time(), so a second of slack is left on
        // each side.
        EXPECT_GE(t.tv_sec, before - 1);
        EXPECT_LE(t.tv_sec, after + 1);
    }
}

// The table of limits has no names in this system.
TEST_F(FileSys, PathconfKnowsNoName)
{
    for (const char* name : {"NAME_MAX", "PATH_MAX", ""}) {
        EXPECT_TRUE(IsErrno(Raises("pathconf", TwoPaths(".", name)), EINVAL, "<pathconf>")) << name;
        // fpathconf, too, raises under the source name of pathconf.
        EXPECT_TRUE(IsErrno(Raises("fpathconf", Tup({MkInt(0), Str(name)})), EINVAL, "<pathconf>")) << name;
    }
}

}  // namespace
