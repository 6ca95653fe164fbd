// "POSIX-TTY", on pseudo-terminals made by openpty: no terminal of the test
// run is touched.
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "posix-tty/posix-tty.h"
#include "c-library.h"
#include "fork-child.h"
#include "lib-test.h"
#include "ml-values.h"

namespace {

// The attributes record as C++ sees it.
struct Attrs {
    // GetAttrs fills these members by position from the record's seven fields, so their order must
    // stay that of the record.
    uint64_t iflag, oflag, cflag, lflag;
    // Raw bytes, indexed by the numbers osval gives for names such as EOF and MIN; a zero byte is
    // data here, not an end.
    std::string cc;
    // Speed codes, such as 13 for B9600, not bits per second.
    uint64_t ispeed, ospeed;
};

// Gives each test a new terminal pair. The library works on the slave, while the master stays open
// for the whole test so that the slave is not hung up.
class Tty : public LibTest {
protected:
    Tty() : LibTest("POSIX-TTY")
    {
        // A constructor cannot use ASSERT, which returns from the function, so this failure is
        // recorded and the test body still runs.
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) < 0)
            ADD_FAILURE() << "openpty: " << strerror(errno);
    }
    ~Tty() override
    {
        // Both descriptors are still -1 if openpty failed, and close then just returns an error.
        close(master_);
        close(slave_);
    }

    int64_t OsVal(const char* name) { return GetInt(Call("osval", Str(name))); }

    Attrs GetAttrs(int fd)
    {
        std::vector<MLValue> f = GetFields(Call("tcgetattr", MkInt(fd)));
        // ASSERT needs a function that returns void, so the count is checked again below to keep
        // the indexing within the fields; a wrong count gives an empty Attrs.
        EXPECT_EQ(f.size(), 7u);
        if (f.size() != 7)
            return {};
        return {GetWord(f[0]), GetWord(f[1]), GetWord(f[2]), GetWord(f[3]), GetString(f[4]), GetWord(f[5]),
                GetWord(f[6])};
    }
    // The inverse of GetAttrs: the same seven fields in the same order, so a record read from a
    // terminal can be changed in C++ and handed back.
    MLValue MkAttrs(const Attrs& a)
    {
        return Tup({Wd(a.iflag), Wd(a.oflag), Wd(a.cflag), Wd(a.lflag), Str(a.cc), Wd(a.ispeed), Wd(a.ospeed)});
    }
    MLValue SetArgs(int fd, const Attrs& a)
    {
        // Looked up before the tuple is begun, so that no call into the library falls between
        // building the attributes and packing them.
        int64_t now = OsVal("TCSANOW");
        return Tup({MkInt(fd), MkInt(now), MkAttrs(a)});
    }

    int master_ = -1, slave_ = -1;
};

// Reads the attributes through the C library alone, which gives the tests a view that does not
// depend on the rows under test.
struct termios Termios(int fd)
{
    struct termios t;
    // Gives every field a defined value even when tcgetattr fails, as the caller goes on to
    // compare them.
    memset(&t, 0, sizeof t);
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    return t;
}

::testing::AssertionResult SameTermios(const struct termios& a, const struct termios& b)
{
    // Compared field by field, since padding in the struct may differ. c_line and the full NCCS
    // characters of the header are included, though the ML record carries neither c_line nor more
    // than 20 characters.
    if (a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && a.c_line == b.c_line && memcmp(a.c_cc, b.c_cc, NCCS) == 0 && cfgetispeed(&a) == cfgetispeed(&b)
        && cfgetospeed(&a) == cfgetospeed(&b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the attributes differ";
}

// The function table, in its order; ML code binds each row by its name.
TEST_F(Tty, TableHoldsTheFunctionsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_TTY_Library, {
        {"osval", _ml_P_TTY_osval},
        {"tcgetattr", _ml_P_TTY_tcgetattr},
        {"tcsetattr", _ml_P_TTY_tcsetattr},
        {"tcsendbreak", _ml_P_TTY_tcsendbreak},
        {"tcdrain", _ml_P_TTY_tcdrain},
        {"tcflush", _ml_P_TTY_tcflush},
        {"tcflow", _ml_P_TTY_tcflow},
        {"tcgetpgrp", _ml_P_TTY_tcgetpgrp},
        {"tcsetpgrp", _ml_P_TTY_tcsetpgrp},
        {"getwinsz", _ml_P_TTY_getwinsz},
    }));
}

TEST_F(Tty, OsvalGivesThePlatformsNumbers)
{
    // Control characters go by their names without the V: "EOF" stands for VEOF and "MIN" for
    // VMIN. NCCS is the literal 20, not the header's macro, because it describes the length of the
    // record's cc.
    const std::pair<const char*, int> rows[] = {
        {"B0", B0}, {"B110", B110}, {"B1200", B1200}, {"B134", B134}, {"B150", B150}, {"B1800", B1800},
        {"B19200", B19200}, {"B200", B200}, {"B2400", B2400}, {"B300", B300}, {"B38400", B38400},
        {"B4800", B4800}, {"B50", B50}, {"B600", B600}, {"B75", B75}, {"B9600", B9600}, {"BRKINT", BRKINT},
        {"CLOCAL", CLOCAL}, {"CREAD", CREAD}, {"CS5", CS5}, {"CS6", CS6}, {"CS7", CS7}, {"CS8", CS8},
        {"CSIZE", CSIZE}, {"CSTOPB", CSTOPB}, {"ECHO", ECHO}, {"ECHOE", ECHOE}, {"ECHOK", ECHOK},
        {"ECHONL", ECHONL}, {"EOF", VEOF}, {"EOL", VEOL}, {"ERASE", VERASE}, {"HUPCL", HUPCL},
        {"ICANON", ICANON}, {"ICRNL", ICRNL}, {"IEXTEN", IEXTEN}, {"IGNBRK", IGNBRK}, {"IGNCR", IGNCR},
        {"IGNPAR", IGNPAR}, {"INLCR", INLCR}, {"INPCK", INPCK}, {"INTR", VINTR}, {"ISIG", ISIG},
        {"ISTRIP", ISTRIP}, {"IXOFF", IXOFF}, {"IXON", IXON}, {"KILL", VKILL}, {"MIN", VMIN}, {"NCCS", 20},
        {"NOFLSH", NOFLSH}, {"OPOST", OPOST}, {"PARENB", PARENB}, {"PARMRK", PARMRK}, {"PARODD", PARODD},
        {"QUIT", VQUIT}, {"START", VSTART}, {"STOP", VSTOP}, {"SUSP", VSUSP}, {"TCIFLUSH", TCIFLUSH},
        {"TCIOFF", TCIOFF}, {"TCIOFLUSH", TCIOFLUSH}, {"TCION", TCION}, {"TCOFLUSH", TCOFLUSH},
        {"TCOOFF", TCOOFF}, {"TCOON", TCOON}, {"TCSADRAIN", TCSADRAIN}, {"TCSAFLUSH", TCSAFLUSH},
        {"TCSANOW", TCSANOW}, {"TIME", VTIME}, {"TOSTOP", TOSTOP},
    };
    // Guards the list itself: a row dropped from it would otherwise go unnoticed.
    EXPECT_EQ(std::size(rows), 70u);
    for (auto [name, value] : rows)
        EXPECT_EQ(OsVal(name), value) << name;
    // Speeds are codes, and cc holds the first 20 control characters.
    const std::pair<const char*, int> decided[] = {
        {"NOFLSH", 128}, {"NCCS", 20}, {"B9600", 13}, {"B38400", 15}, {"MIN", 6}, {"EOL", 11},
    };
    for (auto [name, value] : decided)
        EXPECT_EQ(OsVal(name), value) << name;
    // The C spelling with its V is not accepted; the table knows this constant as "MIN".
    SysErrInfo e = Raises("osval", Str("VMIN"));
    EXPECT_EQ(e.message, "system constant not defined");
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<osval>"});
}

TEST_F(Tty, TcgetattrGivesWhatTcgetattrGives)
{
    struct termios t = Termios(slave_);
    Attrs a = GetAttrs(slave_);
    EXPECT_EQ(a.iflag, t.c_iflag);
    EXPECT_EQ(a.oflag, t.c_oflag);
    EXPECT_EQ(a.cflag, t.c_cflag);
    EXPECT_EQ(a.lflag, t.c_lflag);
    // The length is given because control characters may be zero, which would end a C string
    // early.
    EXPECT_EQ(a.cc, std::string(reinterpret_cast<const char*>(t.c_cc), 20));
    EXPECT_EQ(a.ispeed, cfgetispeed(&t));
    EXPECT_EQ(a.ospeed, cfgetospeed(&t));
}

TEST_F(Tty, TcsetattrWithTheRecordOfTcgetattrChangesNothing)
{
    struct termios before = Termios(slave_);
    // What the record does not carry, such as c_line and the characters past the 20th, must come
    // through this call unchanged too.
    Call("tcsetattr", SetArgs(slave_, GetAttrs(slave_)));
    EXPECT_TRUE(SameTermios(Termios(slave_), before));
}

TEST_F(Tty, TcsetattrSetsFlagsCharactersAndSpeeds)
{
    struct termios original = Termios(slave_);
    Attrs a = GetAttrs(slave_);
    Attrs changed = a;
    // The complement is taken in 64 bits, so the ECHO bit is cleared and every other bit of the
    // word is kept.
    changed.lflag &= ~uint64_t(OsVal("ECHO"));
    changed.cc[size_t(OsVal("EOF"))] = 'z';
    changed.ispeed = changed.ospeed = uint64_t(OsVal("B9600"));
    Call("tcsetattr", SetArgs(slave_, changed));

    // The change is checked through the C library first and through the library's own tcgetattr
    // after, so an error that both rows shared would still show.
    struct termios t = Termios(slave_);
    EXPECT_EQ(t.c_lflag & ECHO, 0u);
    EXPECT_EQ(t.c_cc[VEOF], 'z');
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(GetAttrs(slave_).lflag, changed.lflag) << "reads back";

    // Writing back the first record must undo all three changes.
    Call("tcsetattr", SetArgs(slave_, a));
    EXPECT_TRUE(SameTermios(Termios(slave_), original)) << "restored";
}

// cc must have exactly 20 bytes; otherwise nothing at all is set.
TEST_F(Tty, TcsetattrRefusesACcOfAnotherLength)
{
    struct termios before = Termios(slave_);
    // One byte short, one byte over, and none at all.
    for (size_t len : {19, 21, 0}) {
        Attrs a = GetAttrs(slave_);
        // Makes the record differ from the terminal in a flag as well; without this, flags set
        // before the refusal would go unseen in the comparison below.
        a.lflag &= ~uint64_t(ECHO);
        a.cc.resize(len, 'x');
        EXPECT_TRUE(IsErrno(Raises("tcsetattr", SetArgs(slave_, a)), EINVAL, "<tcsetattr>")) << len << " bytes";
        EXPECT_TRUE(SameTermios(Termios(slave_), before)) << len << " bytes";
    }
}

TEST_F(Tty, APipeIsNoTerminal)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_TRUE(IsErrno(Raises("tcgetattr", MkInt(fds[0])), ENOTTY, "<tcgetattr>"));
    // A valid record from the real terminal, so that the error can only come from the descriptor
    // and not from the length of cc.
    Attrs a = GetAttrs(slave_);
    EXPECT_TRUE(IsErrno(Raises("tcsetattr", SetArgs(fds[0], a)), ENOTTY, "<tcsetattr>"));
    // Not every row raises here: getwinsz answers NONE and tcgetpgrp answers -1.
    EXPECT_EQ(Call("getwinsz", MkInt(fds[0])), MLNone);
    EXPECT_EQ(GetInt(Call("tcgetpgrp", MkInt(fds[0]))), -1);
    EXPECT_TRUE(IsErrno(Raises("tcdrain", MkInt(fds[0])), ENOTTY, "<tcdrain>"));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Tty, GetwinszGivesTheWindowSize)
{
    struct winsize ws = {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    // Both ends of the pair share one window size, so it can be set on the master and read from
    // the slave.
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    MLValue some = Call("getwinsz", MkInt(slave_));
    ASSERT_NE(some, MLNone);
    // The outer record is the SOME, whose single field is the pair of rows and columns. 24 and 80
    // differ, so a swapped pair would fail.
    std::vector<MLValue> size = GetFields(GetFields(some).at(0));
    EXPECT_EQ(size, (std::vector<MLValue>{MkInt(24), MkInt(80)}));
}

TEST_F(Tty, LineControlSucceedsOnAPty)
{
    int64_t ioflush = OsVal("TCIOFLUSH"), ooff = OsVal("TCOOFF"), oon = OsVal("TCOON");
    EXPECT_EQ(Call("tcsendbreak", Tup({MkInt(slave_), MkInt(0)})), MLUnit);
    EXPECT_EQ(Call("tcdrain", MkInt(slave_)), MLUnit);
    EXPECT_EQ(Call("tcflush", Tup({MkInt(slave_), MkInt(ioflush)})), MLUnit);
    // Suspends output; the TCOON call that follows starts it again.
    EXPECT_EQ(Call("tcflow", Tup({MkInt(slave_), MkInt(ooff)})), MLUnit);
    EXPECT_EQ(Call("tcflow", Tup({MkInt(slave_), MkInt(oon)})), MLUnit);

    EXPECT_TRUE(IsErrno(Raises("tcsendbreak", Tup({MkInt(-1), MkInt(0)})), EBADF, "<tcsendbreak>"));
    EXPECT_TRUE(IsErrno(Raises("tcdrain", MkInt(-1)), EBADF, "<tcdrain>"));
    EXPECT_TRUE(IsErrno(Raises("tcflush", Tup({MkInt(-1), MkInt(ioflush)})), EBADF, "<tcflush>"));
    EXPECT_TRUE(IsErrno(Raises("tcflow", Tup({MkInt(-1), MkInt(oon)})), EBADF, "<tcflow>"));
    // The descriptor is good here, so EINVAL comes from 99, which names no queue.
    EXPECT_TRUE(IsErrno(Raises("tcflush", Tup({MkInt(slave_), MkInt(99)})), EINVAL, "<tcflush>"));
}

// The slave is nobody's controlling terminal here; a child that starts a
// session takes it as its own and is then its foreground group.
TEST_F(Tty, ForegroundGroupOfAControllingTerminal)
{
    EXPECT_EQ(GetInt(Call("tcgetpgrp", MkInt(slave_))), -1);
    EXPECT_TRUE(IsErrno(Raises("tcsetpgrp", Tup({MkInt(slave_), MkInt(getpgrp())})), ENOTTY, "<tcsetpgrp>"));

    // Bound in the parent, where a missing row can be reported by ASSERT; the child then only
    // calls the functions directly.
    const CFunction* getpgrpRow = BindRow(lib_, "tcgetpgrp");
    const CFunction* setpgrpRow = BindRow(lib_, "tcsetpgrp");
    ASSERT_NE(getpgrpRow, nullptr);
    ASSERT_NE(setpgrpRow, nullptr);
    int status = RunInChild([&] {
        // setsid fails for a process group leader, which a newly forked child is not. It must come
        // first, since only a session leader without a controlling terminal can take one with
        // TIOCSCTTY.
        if (setsid() < 0)
            return 10;
        if (ioctl(slave_, TIOCSCTTY, 0) < 0)
            return 11;
        if (getpgrpRow->fn(msp_, MkInt(slave_)) != MkInt(getpgrp()))
            return 12;
        // Sets the group that is already in the foreground, so success shows the call is accepted
        // without changing the terminal's state.
        if (setpgrpRow->fn(msp_, MkTuple(msp_, {MkInt(slave_), MkInt(getpgrp())})) != MLUnit)
            return 13;
        return 0;
    });
    // Each step of the child has its own exit code, as its only report to the parent is the wait
    // status; the description also covers a child killed by a signal.
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status)
                                        << " (10 setsid, 11 TIOCSCTTY, 12 tcgetpgrp, 13 tcsetpgrp failed)";
}

}  // namespace
