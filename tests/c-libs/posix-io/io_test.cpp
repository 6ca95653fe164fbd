// "POSIX-IO": constants, descriptors, reading and writing, seeking.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "fork-child.h"
#include "heap.h"
#include "posix-io/posix-io.h"
#include "c-library.h"
#include "io-test.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"

// Runs transfers, duplication and seeking on real pipes and files, and defines the fixture helpers
// that the record-lock tests share. Descriptors pass through Keep into fds_, and the destructor
// closes them; a test that closes the newest one itself pops it, so that a number since reused is
// not closed by mistake. Byte arrays needed across several calls are held by a ScopedRoot, because
// those calls allocate in the ML heap. Some tests look beneath the result, at the words of the
// object or the heap's collection count.
PosixIO::~PosixIO()
{
    for (int fd : fds_)
        close(fd);
}

int PosixIO::Keep(int fd)
{
    // ASSERT cannot be used in a function that returns a value, so a bad descriptor is recorded as
    // a failure and still handed back.
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
}

void PosixIO::MakePipe(int fds[2])
{
    ASSERT_EQ(pipe(fds), 0);
    // The write end is kept last, so a test that closes fds[1] itself can take it off the list
    // with pop_back.
    Keep(fds[0]);
    Keep(fds[1]);
}

int PosixIO::OpenFile(const std::string& path, int flags, const std::string& contents)
{
    // The contents go in through this same descriptor, so the flags must allow writing.
    int fd = Keep(open(path.c_str(), flags | O_CREAT, 0644));
    EXPECT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
    // The write left the position at the end; tests expect to start at byte 0.
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    return fd;
}

namespace {

std::string Bytes(MLValue seq) { return GetString(seq); }

// The bytes of an array's data, all of them.
std::string ArrayBytes(MLValue arr) { return std::string(StringChars(arr), size_t(SeqLen(arr))); }

bool PipeIsEmpty(int rfd)
{
    // The descriptor is made non-blocking for one read, so that an empty pipe answers EAGAIN
    // instead of waiting, and then gets its old flags back. If the pipe is not empty, the probe
    // takes a byte out of it. End of file reads as 0 and so does not count as empty.
    int flags = fcntl(rfd, F_GETFL);
    fcntl(rfd, F_SETFL, flags | O_NONBLOCK);
    char c;
    bool empty = read(rfd, &c, 1) < 0 && errno == EAGAIN;
    fcntl(rfd, F_SETFL, flags);
    return empty;
}

// The function table, in its order; ML code binds each row by its name.
TEST_F(PosixIO, TableHoldsTheFunctionsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_IO_Library, {
        {"osval", _ml_P_IO_osval},
        {"pipe", _ml_P_IO_pipe},
        {"dup", _ml_P_IO_dup},
        {"dup2", _ml_P_IO_dup2},
        {"close", _ml_P_IO_close},
        {"read", _ml_P_IO_read},
        {"readbuf", _ml_P_IO_readbuf},
        {"write", _ml_P_IO_write},
        {"writebuf", _ml_P_IO_writebuf},
        {"fcntl_d", _ml_P_IO_fcntl_d},
        {"fcntl_gfd", _ml_P_IO_fcntl_gfd},
        {"fcntl_sfd", _ml_P_IO_fcntl_sfd},
        {"fcntl_gfl", _ml_P_IO_fcntl_gfl},
        {"fcntl_sfl", _ml_P_IO_fcntl_sfl},
        {"fcntl_l", _ml_P_IO_fcntl_l},
        {"lseek", _ml_P_IO_lseek},
        {"fsync", _ml_P_IO_fsync},
    }));
}

TEST_F(PosixIO, OsvalGivesTheLinuxValues)
{
    const std::pair<const char*, int> rows[] = {
        {"F_GETLK", 5}, {"F_RDLCK", 0}, {"F_SETLK", 6}, {"F_SETLKW", 7}, {"F_UNLCK", 2},
        {"F_WRLCK", 1}, {"SEEK_CUR", 1}, {"SEEK_END", 2}, {"SEEK_SET", 0}, {"append", 0x400},
        {"cloexec", 1}, {"dsync", 0x1000}, {"nonblock", 0x800}, {"rsync", 0x101000},
        {"sync", 0x101000},
    };
    for (auto [name, value] : rows)
        EXPECT_EQ(OsVal(name), value) << name;
    // O_RDONLY is a name that "POSIX-FileSys" knows; this library's table is a separate one.
    SysErrInfo e = Raises("osval", Str("O_RDONLY"));
    EXPECT_EQ(e.message, "system constant not defined");
    EXPECT_EQ(e.err, std::nullopt);
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<osval>"});
}

TEST_F(PosixIO, PipeCarriesWhatIsWritten)
{
    std::vector<MLValue> ends = GetFields(Call("pipe", MLUnit));
    ASSERT_EQ(ends.size(), 2u);
    int r = Keep(int(GetInt(ends[0]))), w = Keep(int(GetInt(ends[1])));
    // The count, not the string's length, decides: 5 of the 12 bytes are written.
    EXPECT_EQ(GetInt(Call("write", Tup({MkInt(w), Str("hello, world"), MkInt(5)}))), 5);
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(r), MkInt(10)}))), "hello");
    // The reader meets end of file only when no write end is open, so w is closed before the
    // second read. It was kept last, so pop_back removes it from the list.
    Call("close", MkInt(w));
    fds_.pop_back();
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(r), MkInt(10)}))), "") << "end of file";
    EXPECT_TRUE(IsErrno(Raises("close", MkInt(w)), EBADF, "<close>"));
}

TEST_F(PosixIO, ReadOfNothingReadsNothing)
{
    int fds[2];
    MakePipe(fds);
    // This compares the values themselves and not just their text: a count of 0 gives the one
    // static empty string. The same bad descriptor with a count of 1 raises, so with 0 the
    // descriptor is not looked at.
    EXPECT_EQ(Call("read", Tup({MkInt(fds[0]), MkInt(0)})), StaticValue(_ML_string0));
    EXPECT_EQ(Call("read", Tup({MkInt(-1), MkInt(0)})), StaticValue(_ML_string0)) << "not even a descriptor";
    EXPECT_TRUE(IsErrno(Raises("read", Tup({MkInt(-1), MkInt(1)})), EBADF, "<read>"));
}

TEST_F(PosixIO, ReadReturnsWhatThereIs)
{
    int fds[2];
    MakePipe(fds);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(fds[0]), MkInt(10)}))), "abc");
    int fd = OpenFile("file", O_RDWR, std::string(5000, 'x'));
    MLValue big = Call("read", Tup({MkInt(fd), MkInt(8000)}));
    EXPECT_EQ(Bytes(big), std::string(5000, 'x')) << "a read larger than the allocation pointer takes";
}

// The data is followed by zeros to the end of its last word, whatever the
// heap held there before, and by at least one zero byte, as a string's.
TEST_F(PosixIO, ReadLeavesNoStaleBytesInItsLastWord)
{
    const CFunction* read = BindRow(lib_, "read");
    ASSERT_NE(read, nullptr);
    struct Case {
        size_t have, ask;
    };
    // Lengths on and off a word boundary: 3 bytes need 3 / 8 + 1 = 1 word with five zeros after
    // the data, while 8 bytes need 2 words, the second all zeros. Where more is asked for than
    // there is, the object must also shrink.
    for (Case c : {Case{3, 10}, Case{10, 10}, Case{8, 8}, Case{16, 100}, Case{1, 100}}) {
        SCOPED_TRACE(std::to_string(c.have) + " of " + std::to_string(c.ask));
        int fds[2];
        MakePipe(fds);
        ASSERT_EQ(write(fds[1], std::string(c.have, 'd').data(), c.have), ssize_t(c.have));
        MLValue args = Tup({MkInt(fds[0]), MkInt(int64_t(c.ask))});
        // Fills the free space where the next object will go with a recognisable byte. The
        // arguments are built before this and the function is called directly after it, so nothing
        // else is allocated over the pattern first.
        memset(msp_->allocPtr, 0xAB, 256);
        MLValue v = read->fn(msp_, args);
        ASSERT_EQ(Bytes(v), std::string(c.have, 'd'));
        size_t words = GetDescLen(ObjDesc(SeqData(v)));
        EXPECT_EQ(words, c.have / 8 + 1) << "the raw object is shrunk to the data and a zero byte";
        const unsigned char* data = PtrOf<unsigned char>(SeqData(v));
        for (size_t i = c.have; i < words * 8; i++)
            EXPECT_EQ(data[i], 0) << "byte " << i;
    }
}

// ML code hands a byte vector to C functions as a string: a path read
// from a pipe, whose length is a multiple of 8, names the file.
TEST_F(PosixIO, AVectorReadIsAStringThatStatTakes)
{
    const std::string path = "8 chars!";
    // With a length of 8 the data fills its word exactly, so the closing zero needs a word of its
    // own.
    ASSERT_EQ(path.size(), 8u);
    Keep(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
    const CFunction* stat = BindRow("POSIX-FileSys", "stat");
    ASSERT_NE(stat, nullptr);
    int fds[2];
    MakePipe(fds);
    ASSERT_EQ(write(fds[1], path.data(), path.size()), ssize_t(path.size()));
    MLValue read = Direct("read", Tup({MkInt(fds[0]), MkInt(int64_t(path.size()))}));
    ASSERT_EQ(Bytes(read), path);
    MLValue status = stat->fn(msp_, read);
    // Without a zero after the eighth byte, stat would look for a longer name and raise.
    EXPECT_FALSE(IsRaisedSysErr(msp_, status)) << ReadSysErr(status).message;
}

// A count that the heap could not hold is cut: the reads return what there
// is, a piece at a time, and nothing is lost.  In a child, since the fault
// it guards against ends the process.
TEST_F(PosixIO, HugeCountsReadWhatThereIs)
{
    std::string contents(600000, 'x');
    // A letter at the start of each 4096-byte block, 'a' at 0, 'b' at 4096 and so on round the
    // alphabet, makes a dropped or repeated block show in the comparison.
    for (size_t i = 0; i < contents.size(); i += 4096) contents[i] = char('a' + i / 4096 % 26);
    int fd = OpenFile("file", O_RDWR, contents);
    int status = RunInChild([&] {
        std::string got;
        // The bound ends the child even if end of file never comes. Exit code 2 means the bytes
        // differ, 3 that the reads did not finish.
        for (int reads = 0; reads < 100; reads++) {
            std::string piece = Bytes(Direct("read", Tup({MkInt(fd), MkInt(int64_t(1) << 40)})));
            if (piece.empty()) return got == contents ? 0 : 2;
            got += piece;
        }
        return 3;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

// A read that fails or meets end of file keeps none of its large object:
// a loop of them leaves generation 1 as it found it, with no collection
// after the first.
TEST_F(PosixIO, ReadsWithoutDataLeaveNoGarbage)
{
    int empty[2], closed[2];
    MakePipe(empty);
    // The write end stays open, so without O_NONBLOCK a read of this pipe would wait and not fail.
    ASSERT_EQ(fcntl(empty[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(pipe(closed), 0);
    Keep(closed[0]);
    // The write end was not given to Keep, so this is its one close; it puts the read end at end
    // of file.
    close(closed[1]);
    // The array starts at generation 1, so index 0 is generation 1.
    const GenDesc* gen1 = msp_->heap->gen[0];
    for (int fd : {empty[0], closed[0]}) {
        SCOPED_TRACE(fd == empty[0] ? "EAGAIN" : "end of file");
        int before = gen1->numGCs;
        for (int i = 0; i < 50; i++) {
            // Each read asks for a mebibyte. If the object for it were left behind, 50 rounds
            // would pile up 50 MiB and bring on collection after collection.
            MLValue arg = Tup({MkInt(fd), MkInt(1 << 20)});
            if (fd == empty[0])
                EXPECT_TRUE(IsErrno(Raises("read", arg), EAGAIN, "<read>"));
            else
                EXPECT_EQ(Call("read", arg), StaticValue(_ML_string0));
        }
        EXPECT_LE(gen1->numGCs - before, 1) << "collections of generation 1";
    }
}

TEST_F(PosixIO, ReadbufAndWritebufUseTheOffset)
{
    int fds[2];
    MakePipe(fds);
    MLValue arr = ML_AllocBytearray(msp_, 10);
    memset(StringChars(arr), '.', 10);
    // The array is used across several calls that allocate, so it is registered as a root by its
    // address.
    ScopedRoot keep(&arr);
    // The tuple is (descriptor, data, count, offset): five bytes from offset 3 are "34567".
    EXPECT_EQ(GetInt(Call("writebuf", Tup({MkInt(fds[1]), Str("0123456789"), MkInt(5), MkInt(3)}))), 5);
    // Count 8 at offset 2 reaches exactly to the end of the ten bytes, but the pipe holds five, so
    // positions 2 to 6 change and the dots around them stay.
    EXPECT_EQ(GetInt(Call("readbuf", Tup({MkInt(fds[0]), arr, MkInt(8), MkInt(2)}))), 5);
    EXPECT_EQ(ArrayBytes(arr), "..34567...");
    EXPECT_EQ(GetInt(Call("writebuf", Tup({MkInt(fds[1]), arr, MkInt(2), MkInt(8)}))), 2) << "from an array";
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(fds[0]), MkInt(10)}))), "..");
    ASSERT_EQ(close(fds[1]), 0);
    fds_.pop_back();
    EXPECT_EQ(GetInt(Call("readbuf", Tup({MkInt(fds[0]), arr, MkInt(3), MkInt(0)}))), 0) << "end of file";
    EXPECT_EQ(ArrayBytes(arr), "..34567...");
}

// A range outside the sequence would read or write the heap beside it:
// refused before the call, with nothing read or written.
TEST_F(PosixIO, RangesOutsideTheSequenceAreRefused)
{
    int fds[2];
    MakePipe(fds);
    ASSERT_EQ(write(fds[1], "0123456789abcdef", 16), 16);
    struct Case {
        int64_t n, offset;
    };
    // The array has 8 bytes. In {8, 1} and {1, 8} each number is within 0 to 8 and just the sum,
    // 9, is outside; {0, 9} starts past the end although it would move no byte.
    const Case bad[] = {{-1, 0}, {0, -1}, {9, 0}, {8, 1}, {1, 8}, {0, 9}, {int64_t(1) << 60, 0},
                        {1, int64_t(1) << 61}, {int64_t(1) << 61, int64_t(1) << 61}};
    MLValue arr = ML_AllocBytearray(msp_, 8);
    memset(StringChars(arr), '.', 8);
    ScopedRoot keep(&arr);
    for (Case c : bad) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", offset " + std::to_string(c.offset));
        EXPECT_TRUE(IsErrno(Raises("readbuf", Tup({MkInt(fds[0]), arr, MkInt(c.n), MkInt(c.offset)})), EINVAL,
                            "<readbuf>"));
        EXPECT_TRUE(IsErrno(Raises("writebuf", Tup({MkInt(fds[1]), arr, MkInt(c.n), MkInt(c.offset)})), EINVAL,
                            "<writebuf>"));
        // write takes no offset, so just the rows that are wrong by their count apply to it.
        if (c.offset == 0) {
            EXPECT_TRUE(IsErrno(Raises("write", Tup({MkInt(fds[1]), arr, MkInt(c.n)})), EINVAL, "<write>"));
        }
        EXPECT_EQ(ArrayBytes(arr), "........");
    }
    EXPECT_TRUE(IsErrno(Raises("read", Tup({MkInt(fds[0]), MkInt(-1)})), EINVAL, "<read>"));
    // Getting exactly the sixteen bytes put in at the start shows both that no refused readbuf
    // took some and that no refused write added to them.
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(fds[0]), MkInt(100)}))), "0123456789abcdef")
        << "nothing was read or written";
    EXPECT_TRUE(PipeIsEmpty(fds[0]));

    // The edges themselves are inside.
    EXPECT_EQ(GetInt(Call("readbuf", Tup({MkInt(fds[0]), arr, MkInt(0), MkInt(8)}))), 0);
    EXPECT_EQ(GetInt(Call("writebuf", Tup({MkInt(fds[1]), arr, MkInt(8), MkInt(0)}))), 8);
    EXPECT_EQ(GetInt(Call("write", Tup({MkInt(fds[1]), arr, MkInt(8)}))), 8);
}

// dup and fcntl_d give the lowest free descriptor (at or above the one
// asked for); dup2 gives the one asked for.
TEST_F(PosixIO, DuplicatesAreTheLowestFreeDescriptors)
{
    int fd = OpenFile("file", O_RDWR, "contents");
    // Duplicates fd to learn which number the kernel would pick and frees it again. The answer
    // holds only until another descriptor is opened, so each call stands before the one it
    // predicts.
    auto lowestFree = [fd](int atLeast) {
        int probe = fcntl(fd, F_DUPFD, atLeast);
        close(probe);
        return probe;
    };
    struct stat orig;
    ASSERT_EQ(fstat(fd, &orig), 0);
    // Device and inode number together identify a file, whichever descriptor it is reached
    // through.
    auto sameFile = [&](int other) {
        struct stat st;
        return fstat(other, &st) == 0 && st.st_ino == orig.st_ino && st.st_dev == orig.st_dev;
    };

    int expected = lowestFree(0);
    int d = Keep(int(GetInt(Call("dup", MkInt(fd)))));
    EXPECT_EQ(d, expected);
    EXPECT_TRUE(sameFile(d));

    // dup2 closes whatever its target number names, so a number known to be free is chosen.
    int target = lowestFree(100);
    EXPECT_EQ(Call("dup2", Tup({MkInt(fd), MkInt(target)})), MLUnit);
    Keep(target);
    EXPECT_TRUE(sameFile(target));
    // target is in use by now, so the search from it must give a higher number; that shows fcntl_d
    // does not take over an open descriptor as dup2 does.
    int above = lowestFree(target);
    int f = Keep(int(GetInt(Call("fcntl_d", Tup({MkInt(fd), MkInt(target)})))));
    EXPECT_EQ(f, above) << "the lowest free descriptor at or above " << target;
    EXPECT_GT(f, target);
    EXPECT_TRUE(sameFile(f));

    EXPECT_TRUE(IsErrno(Raises("dup", MkInt(-1)), EBADF, "<dup>"));
    EXPECT_TRUE(IsErrno(Raises("dup2", Tup({MkInt(-1), MkInt(target)})), EBADF, "<dup2>"));
    EXPECT_TRUE(IsErrno(Raises("fcntl_d", Tup({MkInt(-1), MkInt(0)})), EBADF, "<fcntl_d>"));
    EXPECT_TRUE(sameFile(target)) << "a failing dup2 leaves the new descriptor alone";
}

TEST_F(PosixIO, LseekMovesThePosition)
{
    int fd = OpenFile("file", O_RDWR, "0123456789");
    // Offsets travel as 64-bit words: -1 goes in as all ones, and the position comes back through
    // a signed cast. OsVal is called before the tuple is built because it allocates.
    auto seek = [&](int64_t offset, const char* whence) {
        int64_t w = OsVal(whence);
        return int64_t(GetWord(Call("lseek", Tup({MkInt(fd), Wd(uint64_t(offset)), MkInt(w)}))));
    };
    EXPECT_EQ(seek(4, "SEEK_SET"), 4);
    // From 4, two further is 6; the read of "67" moves on to 8, and one back from the end of ten
    // bytes is 9.
    EXPECT_EQ(seek(2, "SEEK_CUR"), 6);
    EXPECT_EQ(Bytes(Call("read", Tup({MkInt(fd), MkInt(2)}))), "67");
    EXPECT_EQ(seek(-1, "SEEK_END"), 9);
    // Seeking past the end is allowed and does not make the file longer. 2^40 does not fit in 32
    // bits, so a shortened offset or result would show.
    EXPECT_EQ(seek(int64_t(1) << 40, "SEEK_SET"), int64_t(1) << 40) << "all 64 bits";
    int64_t set = OsVal("SEEK_SET");
    // All ones is -1, a position before the start of the file, which the kernel refuses.
    EXPECT_TRUE(IsErrno(Raises("lseek", Tup({MkInt(fd), Wd(~uint64_t(0)), MkInt(set)})), EINVAL, "<lseek>"));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), int64_t(1) << 40) << "a failed seek does not move";
}

TEST_F(PosixIO, Fsync)
{
    int fd = OpenFile("file", O_RDWR, "data");
    EXPECT_EQ(Call("fsync", MkInt(fd)), MLUnit);
    EXPECT_TRUE(IsErrno(Raises("fsync", MkInt(-1)), EBADF, "<fsync>"));
}

}  // namespace
