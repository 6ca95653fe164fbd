// "POSIX-IO": descriptor flags, file-status flags and record locks.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "io-test.h"

namespace {

// Sets and reads descriptor flags, status flags and record locks through the library and
// cross-checks them with direct fcntl calls. LockArgs packs a lock into the nested tuple that
// fcntl_l takes; FcntlL makes the call and unpacks the five returned fields into a Lock, which can
// be compared and printed. One process's record locks do not conflict with each other, so a forked
// child holds the lock that the parent runs into, and two pipes keep them in step. OpenDescriptors
// counts this process's open files, to show that a refused command made none.
size_t OpenDescriptors()
{
    size_t n = 0;
    // The iterator's own descriptor on the directory is counted too, which does no harm as long as
    // counts are only compared with each other.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        n++;
    return n;
}

TEST_F(PosixIO, CloexecIsSetAndRead)
{
    int fds[2];
    MakePipe(fds);
    uint64_t cloexec = uint64_t(OsVal("cloexec"));
    // pipe(2) makes descriptors without close-on-exec, hence the 0 before the flag is set.
    EXPECT_EQ(GetWord(Call("fcntl_gfd", MkInt(fds[0]))), 0u);
    EXPECT_EQ(Call("fcntl_sfd", Tup({MkInt(fds[0]), Wd(cloexec)})), MLUnit);
    EXPECT_EQ(GetWord(Call("fcntl_gfd", MkInt(fds[0]))), cloexec);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), FD_CLOEXEC);
    Call("fcntl_sfd", Tup({MkInt(fds[0]), Wd(0)}));
    EXPECT_EQ(fcntl(fds[0], F_GETFD), 0);
    EXPECT_TRUE(IsErrno(Raises("fcntl_gfd", MkInt(-1)), EBADF, "<fcntl_gfd>"));
    EXPECT_TRUE(IsErrno(Raises("fcntl_sfd", Tup({MkInt(-1), Wd(0)})), EBADF, "<fcntl_sfd>"));
}

// (flags, mode) as fcntl_gfl gives them.
std::pair<uint64_t, uint64_t> FlagsPair(MLValue v)
{
    std::vector<MLValue> f = GetFields(v);
    EXPECT_EQ(f.size(), 2u);
    return {GetWord(f.at(0)), GetWord(f.at(1))};
}

// The kernel adds large-file support to every descriptor's flags; the
// flags that ML code reads are those it set.
TEST_F(PosixIO, StatusFlagsReadBackAsSet)
{
    int fd = OpenFile("file", O_RDWR);
    // Without this bit in the raw flags, the next check would not show that the library takes it
    // out.
    ASSERT_NE(fcntl(fd, F_GETFL) & 0x8000, 0) << "the kernel shows large-file support";
    EXPECT_EQ(FlagsPair(Call("fcntl_gfl", MkInt(fd))), std::make_pair(uint64_t(0), uint64_t(O_RDWR)));

    const uint64_t append = uint64_t(OsVal("append")), nonblock = uint64_t(OsVal("nonblock"));
    // Setting the flags replaces the whole set, so each round must also drop what the one before
    // it set; the last round clears them. The access mode stays O_RDWR throughout.
    for (uint64_t flags : {nonblock, append, append | nonblock, uint64_t(0)}) {
        EXPECT_EQ(Call("fcntl_sfl", Tup({MkInt(fd), Wd(flags)})), MLUnit);
        EXPECT_EQ(FlagsPair(Call("fcntl_gfl", MkInt(fd))), std::make_pair(flags, uint64_t(O_RDWR)))
            << "flags " << flags;
    }
    int fds[2];
    MakePipe(fds);
    EXPECT_EQ(FlagsPair(Call("fcntl_gfl", MkInt(fds[0]))).second, uint64_t(O_RDONLY));
    EXPECT_EQ(FlagsPair(Call("fcntl_gfl", MkInt(fds[1]))).second, uint64_t(O_WRONLY));
    EXPECT_TRUE(IsErrno(Raises("fcntl_gfl", MkInt(-1)), EBADF, "<fcntl_gfl>"));
    EXPECT_TRUE(IsErrno(Raises("fcntl_sfl", Tup({MkInt(-1), Wd(0)})), EBADF, "<fcntl_sfl>"));
}

struct Lock {
    int64_t type, whence, start, len, pid;
};

bool operator==(const Lock& a, const Lock& b)
{
    return a.type == b.type && a.whence == b.whence && a.start == b.start && a.len == b.len && a.pid == b.pid;
}

std::ostream& operator<<(std::ostream& os, const Lock& l)
{
    return os << "{type " << l.type << ", whence " << l.whence << ", start " << l.start << ", len " << l.len
              << ", pid " << l.pid << "}";
}

class LockTest : public PosixIO {
protected:
    // fcntl_l with the lock (type, whence, start, len); the record it
    // returns, which has five fields.
    MLValue LockArgs(int fd, const char* cmd, int64_t type, int64_t start, int64_t len)
    {
        // OsVal calls the library and allocates, so the numbers are fetched before any part of the
        // tuple is built.
        int64_t c = OsVal(cmd), set = OsVal("SEEK_SET");
        return Tup({MkInt(fd), MkInt(c), Tup({MkInt(type), MkInt(set), Wd(uint64_t(start)), Wd(uint64_t(len))})});
    }
    Lock FcntlL(int fd, const char* cmd, int64_t type, int64_t start, int64_t len)
    {
        MLValue r = Call("fcntl_l", LockArgs(fd, cmd, type, start, len));
        std::vector<MLValue> f = GetFields(r);
        EXPECT_EQ(f.size(), 5u);
        // EXPECT_EQ records the failure but goes on, so this return keeps the indexing below
        // inside the vector.
        if (f.size() != 5)
            return {};
        return {GetInt(f[0]), GetInt(f[1]), int64_t(GetWord(f[2])), int64_t(GetWord(f[3])), GetInt(f[4])};
    }
};

TEST_F(LockTest, GetlkOfAnUnlockedRegionGivesUnlck)
{
    int fd = OpenFile("file", O_RDWR, "0123456789");
    int64_t wrlck = OsVal("F_WRLCK");
    // F_GETLK asks whether the lock could be placed. If nothing conflicts, the kernel changes the
    // type to F_UNLCK and leaves start and length as given, here 2 and 5.
    Lock got = FcntlL(fd, "F_GETLK", wrlck, 2, 5);
    EXPECT_EQ(got.type, OsVal("F_UNLCK"));
    EXPECT_EQ(got.type, 2);
    EXPECT_EQ(got.start, 2);
    EXPECT_EQ(got.len, 5);
}

// The child takes a write lock on [10, 15) and holds it until told to go.
TEST_F(LockTest, ALockHeldByAChildShowsWithItsPid)
{
    int fd = OpenFile("file", O_RDWR, std::string(20, 'x'));
    int ready[2], done[2];
    MakePipe(ready);
    MakePipe(done);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on both paths, so it never runs the fixture's teardown, which
    // belongs to the parent.
    if (child == 0) {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 10;
        fl.l_len = 5;
        char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        // Blocks until the parent writes its byte. The lock goes when the process ends, so this
        // wait is what holds it.
        _exit(read(done[0], &c, 1) == 1 ? 0 : 3);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the child took its lock";
    int64_t rdlck = OsVal("F_RDLCK"), wrlck = OsVal("F_WRLCK"), set = OsVal("SEEK_SET");
    // A length of 0 reaches to the end of the file however far it grows, so the request meets [10,
    // 15), and a read lock conflicts with a write lock.
    EXPECT_EQ(FcntlL(fd, "F_GETLK", rdlck, 0, 0), (Lock{wrlck, set, 10, 5, child}));
    EXPECT_EQ(FcntlL(fd, "F_GETLK", wrlck, 0, 10).type, OsVal("F_UNLCK")) << "[0, 10) is free";
    // Byte 12 lies inside the child's range, and F_SETLK fails at once where F_SETLKW would wait.
    EXPECT_TRUE(IsErrno(Raises("fcntl_l", LockArgs(fd, "F_SETLK", wrlck, 12, 1)), EAGAIN, "<fcntl_l>"));
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Lock mine = FcntlL(fd, "F_SETLK", wrlck, 12, 1);
    EXPECT_EQ(mine.type, wrlck) << "free once the child is gone";
}

// Any other command would take the structure's address as its integer
// argument.
TEST_F(LockTest, OtherCommandsAreRefused)
{
    int fd = OpenFile("file", O_RDWR);
    int before = fcntl(fd, F_GETFL);
    size_t openBefore = OpenDescriptors();
    // F_DUPFD would make a descriptor and F_SETFL could change the status flags; the two checks
    // after the loop look for those effects.
    for (int cmd : {F_DUPFD, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC, F_OFD_GETLK, -1, 99}) {
        MLValue lock = Tup({MkInt(F_WRLCK), MkInt(SEEK_SET), Wd(0), Wd(0)});
        EXPECT_TRUE(IsErrno(Raises("fcntl_l", Tup({MkInt(fd), MkInt(cmd), lock})), EINVAL, "<fcntl_l>"))
            << "command " << cmd;
    }
    EXPECT_EQ(fcntl(fd, F_GETFL), before);
    EXPECT_EQ(OpenDescriptors(), openBefore) << "no descriptor was made";
}

}  // namespace
