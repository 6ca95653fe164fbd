// Datagram sockets over loopback, and Unix-domain sockets in a temporary
// directory; the room that a receive from a message socket makes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fork-child.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "read-vector.h"
#include "sock-test.h"

namespace {

using namespace std::string_literals;

class SockDgram : public SockTest {
protected:
    // sendBufTo's argument: n bytes of b from off, to the address of peer.
    MLValue SendTo(int fd, std::string_view b, int64_t off, int64_t n, int peer)
    {
        MLValue to = SockName(peer);
        return Tuple({MkInt(fd), Bytes(b), MkInt(off), MkInt(n), MLFalse, MLFalse, to});
    }
};

// The data and the sender's address arrive intact, with zeros after them
// in their last words however stale the memory they were made in.
TEST_F(SockDgram, ReceivesTheDataAndTheSendersAddress)
{
    int a = BoundDgram(), b = BoundDgram();
    std::string aAddr = GetBytes(SockName(a));
    EXPECT_EQ(GetInt(Call("sendBufTo", SendTo(a, "xxhello", 2, 5, b))), 5);
    ASSERT_TRUE(WaitForBytes(b, 5));
    Scribble();
    MLValue got = Direct("recvFrom", Tuple({MkInt(b), MkInt(1024), MLFalse, MLFalse}));
    std::vector<MLValue> parts = GetFields(got);
    EXPECT_EQ(Hex(WholeWords(parts.at(0))), Hex("hello"s + std::string(3, '\0')));
    EXPECT_EQ(Hex(WholeWords(parts.at(1))), Hex(aAddr));

    EXPECT_EQ(GetInt(Call("sendBufTo", SendTo(a, "world", 0, 5, b))), 5);
    ASSERT_TRUE(WaitForBytes(b, 5));
    MLValue arr = ByteArray("..........");
    parts = GetFields(Direct("recvBufFrom", Tuple({MkInt(b), arr, MkInt(4), MkInt(6), MLFalse, MLFalse})));
    EXPECT_EQ(GetInt(parts.at(0)), 5);
    EXPECT_EQ(Hex(GetBytes(parts.at(1))), Hex(aAddr));
    EXPECT_EQ(GetBytes(arr), "....world.");
}

class SockUnix : public SockTest {
protected:
    TempDir dir_;
};

// Addresses the system makes count the path's terminating zero; an
// unnamed socket's holds the family alone.
TEST_F(SockUnix, BindsConnectsAndNamesByPath)
{
    std::string path = dir_.path() + "/s";
    int listener = Socket(AF_UNIX, SOCK_STREAM);
    Call("bind", Tuple({MkInt(listener), Call("toUnixAddr", Bytes(path))}));
    Call("listen", Tuple({MkInt(listener), MkInt(1)}));
    Scribble();
    MLValue name = Direct("getSockName", MkInt(listener));
    EXPECT_EQ(SeqLen(name), int64_t(path.size() + 3));
    EXPECT_EQ(Hex(WholeWords(name).substr(SeqLen(name))), Hex(std::string(WholeWords(name).size() - SeqLen(name), '\0')));
    EXPECT_EQ(GetString(Call("fromUnixAddr", SockName(listener))), path);
    EXPECT_EQ(GetConst(Call("getAddrFamily", SockName(listener))), std::make_pair(int64_t(1), "UNIX"s));

    int client = Socket(AF_UNIX, SOCK_STREAM);
    Call("connect", Tuple({MkInt(client), Call("toUnixAddr", Bytes(path))}));
    std::vector<MLValue> accepted = GetFields(Call("accept", MkInt(listener)));
    int server = Keep(int(GetInt(accepted.at(0))));
    EXPECT_EQ(Hex(GetBytes(accepted.at(1))), "00 01");
    EXPECT_EQ(GetString(Call("fromUnixAddr", Call("getPeerName", MkInt(client)))), path);
    EXPECT_EQ(GetInt(Call("sendBuf", Tuple({MkInt(client), Bytes("ping"), MkInt(0), MkInt(4), MLFalse, MLFalse}))), 4);
    ASSERT_TRUE(WaitForBytes(server, 4));
    EXPECT_EQ(GetBytes(Call("recv", Tuple({MkInt(server), MkInt(10), MLFalse, MLFalse}))), "ping");
}

TEST_F(SockUnix, SocketPairTalksBothWays)
{
    std::vector<MLValue> pair = GetFields(Call("socketPair", Tuple({MkInt(AF_UNIX), MkInt(SOCK_STREAM), MkInt(0)})));
    int one = Keep(int(GetInt(pair.at(0)))), two = Keep(int(GetInt(pair.at(1))));
    EXPECT_NE(one, two);
    for (auto [from, to] : {std::pair{one, two}, std::pair{two, one}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        EXPECT_EQ(GetInt(Call("sendBuf", Tuple({MkInt(from), Bytes("hi"), MkInt(0), MkInt(2), MLFalse, MLFalse}))), 2);
        ASSERT_TRUE(WaitForBytes(to, 2));
        EXPECT_EQ(GetBytes(Call("recv", Tuple({MkInt(to), MkInt(10), MLFalse, MLFalse}))), "hi");
    }
    MLValue name = SockName(one);
    EXPECT_EQ(Hex(GetBytes(name)), "00 01");
    EXPECT_EQ(GetString(Call("fromUnixAddr", SockName(one))), "");
    EXPECT_EQ(GetConst(Call("getAddrFamily", SockName(two))).second, "UNIX");
}

// Unix-domain message sockets carry messages as long as their buffers
// allow, longer than the allocation space (512 KiB on the default heap).
class SockMessage : public SockTest {
protected:
    static constexpr size_t LongB = 600000;
    static constexpr int64_t Huge = int64_t(1) << 40;

    SockMessage() : read_(BindRow("POSIX-IO", "read")) {}

    // A connected pair {sender, receiver} of the type whose buffers hold
    // two messages of LongB bytes; the receiver is non-blocking, so that a
    // receive that finds nothing fails at once.  Skips the test where the
    // system keeps the buffers smaller.
    void MakePair(int type, int* tx, int* rx)
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, type | SOCK_NONBLOCK, 0, sv), 0);
        *tx = Keep(sv[0]);
        *rx = Keep(sv[1]);
        int want = int(4 * LongB);
        for (int fd : sv) {
            if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &want, sizeof want) != 0)
                setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
            if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want) != 0)
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
        }
        int got = 0;
        socklen_t len = sizeof got;
        ASSERT_EQ(getsockopt(*tx, SOL_SOCKET, SO_SNDBUF, &got, &len), 0);
        if (size_t(got) < 3 * LongB) GTEST_SKIP() << "socket buffers stay at " << got << " bytes";
    }

    static void Send(int fd, const std::string& m)
    {
        ASSERT_EQ(send(fd, m.data(), m.size(), MSG_DONTWAIT), ssize_t(m.size())) << strerror(errno);
    }

    // "recv", "recvFrom" (of "TALVO-Sockets") or "read" (of "POSIX-IO"),
    // and its argument for up to n bytes from fd.
    const CFunction& RowOf(const char* fn) { return fn == std::string("read") ? *read_ : Row(fn); }
    MLValue Arg(const char* fn, int fd, int64_t n)
    {
        if (fn == std::string("read")) return Tuple({MkInt(fd), MkInt(n)});
        return Tuple({MkInt(fd), MkInt(n), MLFalse, MLFalse});
    }
    // The data of fn's result.
    static MLValue DataOf(const char* fn, MLValue v)
    {
        return fn == std::string("recvFrom") ? GetFields(v).at(0) : v;
    }

    // fn called by ML code: what it returned or raised.
    Caught CallReceive(const char* fn, int fd, int64_t n)
    {
        return ReadCaught(CallFromML(msp_, ml_catch, RowOf(fn), Arg(fn, fd, n)));
    }
    // The bytes it received (a failure when it raised).
    std::string Receive(const char* fn, int fd, int64_t n)
    {
        Caught c = CallReceive(fn, fd, n);
        if (c.raised) {
            ADD_FAILURE() << fn << " raised SysErr \"" << ReadSysErr(c.value).message << "\"";
            return "";
        }
        return GetBytes(DataOf(fn, c.value));
    }
    // The SysErr it raised (a failure when it returned).
    SysErrInfo ReceiveRaises(const char* fn, int fd, int64_t n)
    {
        Caught c = CallReceive(fn, fd, n);
        if (!c.raised) {
            ADD_FAILURE() << fn << " returned instead of raising";
            return {};
        }
        return ReadSysErr(c.value);
    }
    // fn applied without ML code, so that no collection follows.
    MLValue ReceiveDirect(const char* fn, int fd, int64_t n)
    {
        msp_->exnPtr = StaticValue(handle_v);
        return RowOf(fn).fn(msp_, Arg(fn, fd, n));
    }

    const CFunction* read_;
};

constexpr const char* Receivers[] = {"recv", "recvFrom", "read"};

// len bytes that differ from one 4 KiB page to the next.
std::string Message(size_t len)
{
    std::string m(len, '.');
    for (size_t i = 0; i < len; i++) m[i] = char('a' + (i / 4096 + i) % 26);
    return m;
}

// Where two long byte strings part, without printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want)
{
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    return ::testing::AssertionFailure() << got.size() << " bytes, not " << want.size() << ", first difference at "
                                         << i;
}

// A message comes whole, however long, when the count asks for all of
// it; a count above the allocation space that is shorter than the message
// gets that many bytes; and each receive takes one message, the empty one
// too.
TEST_F(SockMessage, LongMessagesComeWhole)
{
    struct Case {
        int type;
        size_t sent;
        int64_t count;
        size_t got;
    };
    const Case cases[] = {
        {SOCK_DGRAM, LongB, 1000000, LongB},
        {SOCK_DGRAM, LongB, 550000, 550000},
        {SOCK_DGRAM, 0, Huge, 0},
        {SOCK_SEQPACKET, LongB, 1000000, LongB},
        {SOCK_SEQPACKET, LongB, Huge, LongB},
        {SOCK_SEQPACKET, LongB, 550000, 550000},
    };
    for (const Case& c : cases) {
        for (const char* fn : Receivers) {
            SCOPED_TRACE(std::string(fn) + (c.type == SOCK_DGRAM ? " DGRAM " : " SEQPACKET ") +
                         std::to_string(c.sent) + " bytes, count " + std::to_string(c.count));
            int tx, rx;
            ASSERT_NO_FATAL_FAILURE(MakePair(c.type, &tx, &rx));
            if (IsSkipped()) return;
            std::string m = Message(c.sent);
            ASSERT_NO_FATAL_FAILURE(Send(tx, m));
            ASSERT_NO_FATAL_FAILURE(Send(tx, "after"));
            EXPECT_TRUE(SameBytes(Receive(fn, rx, c.count), m.substr(0, c.got)));
            EXPECT_EQ(Receive(fn, rx, Huge), "after");
        }
    }
}

// A count above the allocation space on an empty queue fails as the
// receive itself would.
TEST_F(SockMessage, AnEmptyQueueRaisesEAGAIN)
{
    const char* locations[] = {"<recv>", "<recvfrom>", "<read>"};
    for (int type : {SOCK_DGRAM, SOCK_SEQPACKET}) {
        int tx, rx;
        ASSERT_NO_FATAL_FAILURE(MakePair(type, &tx, &rx));
        if (IsSkipped()) return;
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(Receivers[i]);
            EXPECT_TRUE(IsSysErr(ReceiveRaises(Receivers[i], rx, Huge), EAGAIN, locations[i]));
        }
    }
}

// Whether process pid sleeps (state S), as one blocked in a receive does.
bool Sleeps(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char state = 0;
    int n = fscanf(f, "%*d (%*[^)]) %c", &state);
    fclose(f);
    return n == 1 && state == 'S';
}

// On a blocking socket a receive with a count above the allocation space
// waits for the next message, which comes whole: the length of the
// message is asked for as the receive itself waits.
TEST_F(SockMessage, ABlockingReceiveWaitsForTheMessage)
{
    std::string m = Message(LongB);
    for (const char* fn : Receivers) {
        SCOPED_TRACE(fn);
        int tx, rx;
        ASSERT_NO_FATAL_FAILURE(MakePair(SOCK_DGRAM, &tx, &rx));
        if (IsSkipped()) return;
        ASSERT_EQ(fcntl(rx, F_SETFL, fcntl(rx, F_GETFL) & ~O_NONBLOCK), 0);
        pid_t receiver = getpid();
        pid_t sender = fork();
        ASSERT_GE(sender, 0);
        if (sender == 0) {
            for (int i = 0; i < 500 && !Sleeps(receiver); i++) usleep(10000);
            _exit(send(tx, m.data(), m.size(), 0) == ssize_t(m.size()) ? 0 : 1);
        }
        EXPECT_TRUE(SameBytes(Receive(fn, rx, Huge), m));
        int status = 0;
        ASSERT_EQ(waitpid(sender, &status, 0), sender);
        EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
    }
}

// VmData of this process, in bytes.
uint64_t DataSize()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, f) != nullptr)
        if (sscanf(line, "VmData: %llu kB", &kb) == 1) break;
    fclose(f);
    return kb << 10;
}

// A message that the heap cannot make room for raises SysErr with ENOMEM
// and stays queued for a receive that can hold it.  In a child each, which
// may map little more than it has while it receives.
TEST_F(SockMessage, AMessageTheHeapCannotHoldRaisesENOMEM)
{
    int tx, rx;
    ASSERT_NO_FATAL_FAILURE(MakePair(SOCK_DGRAM, &tx, &rx));
    if (IsSkipped()) return;
    std::string m = Message(LongB);
    const char* locations[] = {"<recv>", "<recvfrom>", "<read>"};
    for (int i = 0; i < 3; i++) {
        const char* fn = Receivers[i];
        SCOPED_TRACE(fn);
        ASSERT_NO_FATAL_FAILURE(Send(tx, m));
        int status = RunInChild([&] {
            rlimit old;
            if (getrlimit(RLIMIT_DATA, &old) != 0) return 10;
            rlimit low = old;
            low.rlim_cur = DataSize() + (uint64_t(1) << 20);
            if (setrlimit(RLIMIT_DATA, &low) != 0) return 11;
            MLValue packet = ReceiveDirect(fn, rx, 1000000);
            if (setrlimit(RLIMIT_DATA, &old) != 0) return 12;
            if (!IsRaisedSysErr(msp_, packet)) return 13;
            if (!IsSysErr(ReadSysErr(packet), ENOMEM, locations[i])) return 14;
            return GetBytes(DataOf(fn, ReceiveDirect(fn, rx, 1000000))) == m ? 0 : 15;
        });
        EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
    }
}

// The room for a receive: the count, cut to the message where a peek told
// its length, else to the allocation space.  A peek of 0 tells nothing: an
// ICMP echo socket's peek gives 0 for a reply of any length, and an empty
// message needs no more than the byte of room that any cut leaves.
TEST(ReadVectorSize, CutsToTheMessageOnlyWhereThePeekToldItsLength)
{
    constexpr uint64_t KiB = 1024, Alloc = 512 * KiB, Huge = uint64_t(1) << 40;
    struct Case {
        const char* what;
        uint64_t n, allocSzB;
        std::optional<uint64_t> peeked;
        uint64_t want;
    };
    const Case cases[] = {
        {"a count within the allocation space", 1000, Alloc, std::nullopt, 1000},
        {"a stream", Huge, Alloc, std::nullopt, Alloc},
        {"a stream, smallest allocation space", Huge, 128 * KiB, std::nullopt, 128 * KiB},
        {"a message shorter than the count", Huge, Alloc, 1000, 1000},
        {"a message longer than the allocation space", KiB * KiB, Alloc, 600000, 600000},
        {"a count shorter than the message", 550000, Alloc, 600000, 550000},
        {"a 1,008-byte ICMP echo reply, which peeks as 0", KiB * KiB, Alloc, 0, Alloc},
        {"the same, smallest allocation space", KiB * KiB, 128 * KiB, 0, 128 * KiB},
        {"an empty message", Huge, Alloc, 0, Alloc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadVectorSize(c.n, c.allocSzB, c.peeked), c.want) << c.what;
}

// ---- An ICMP echo socket in a network namespace of its own ----

// Writes text to a file of /proc in one write, as its files of settings
// and maps want; whether all of it was taken.
bool WriteProcFile(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

// What failed, with errno's text.
std::string Failed(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Puts the calling process into a network namespace of its own, inside a
// user namespace of its own where it lacks the privilege for the network
// namespace alone; the reason where neither can be had.
std::optional<std::string> EnterPrivateNet()
{
    if (unshare(CLONE_NEWNET) == 0) return std::nullopt;
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return Failed("unshare");
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return Failed("user namespace maps");
    return std::nullopt;
}

// Brings up lo, and lets this process's group make ICMP echo sockets, in a
// network namespace that is the process's own (so nothing outside it
// changes); the reason where that fails.
std::optional<std::string> SetUpPrivateNet()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Failed("socket for SIOCSIFFLAGS");
    ifreq ifr = {};
    strcpy(ifr.ifr_name, "lo");
    std::optional<std::string> why;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) why = Failed("SIOCGIFFLAGS of lo");
    ifr.ifr_flags |= IFF_UP;
    if (!why && ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) why = Failed("SIOCSIFFLAGS of lo");
    close(fd);
    std::string gid = std::to_string(getgid());
    if (!why && !WriteProcFile("/proc/sys/net/ipv4/ping_group_range", gid + " " + gid))
        why = Failed("ping_group_range");
    return why;
}

// An ICMP echo socket (non-blocking) in a network namespace of its own
// where one can be had, else in this process's: made in a child, which
// sends it back over a Unix-domain socket.  -1 and the reason where no
// ICMP echo socket can be had.
int EchoSocket(std::string* why)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *why = Failed("socketpair");
        return -1;
    }
    int status = RunInChild([&] {
        std::optional<std::string> noNet = EnterPrivateNet();
        std::optional<std::string> noSetUp = noNet ? std::nullopt : SetUpPrivateNet();
        int fd = -1;
        std::string text = "ok";
        if (noSetUp)
            text = *noSetUp;
        else if ((fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, IPPROTO_ICMP)) < 0)
            text = Failed("ICMP echo socket") + (noNet ? " (no network namespace of its own: " + *noNet + ")" : "");
        iovec iov = {text.data(), text.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
        msghdr msg = {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (fd >= 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof fd);
            memcpy(CMSG_DATA(c), &fd, sizeof fd);
        }
        return sendmsg(sv[1], &msg, 0) == ssize_t(text.size()) ? 0 : 1;
    });
    close(sv[1]);
    char text[512];
    iovec iov = {text, sizeof text};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got = ChildExitCode(status) == 0 ? recvmsg(sv[0], &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) : -1;
    close(sv[0]);
    cmsghdr* c = got > 0 ? CMSG_FIRSTHDR(&msg) : nullptr;
    if (c == nullptr || c->cmsg_type != SCM_RIGHTS) {
        *why = got > 0 ? std::string(text, size_t(got)) : "the child " + DescribeWaitStatus(status);
        return -1;
    }
    int fd;
    memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

// An ICMP echo socket's peek with MSG_TRUNC gives 0, not the length of the
// reply that waits: a count far above the allocation space still gets the
// whole reply, header and data.
TEST_F(SockMessage, AnICMPEchoReplyComesWhole)
{
    std::string why;
    int fd = EchoSocket(&why);
    if (fd < 0) GTEST_SKIP() << why;
    Keep(fd);
    std::string data = Message(1000);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 3; i++) {
        const char* fn = Receivers[i];
        SCOPED_TRACE(fn);
        icmphdr request = {};
        request.type = ICMP_ECHO;
        request.un.echo.sequence = htons(uint16_t(i));
        std::string packet = std::string(reinterpret_cast<const char*>(&request), sizeof request) + data;
        ASSERT_EQ(sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(packet.size()))
            << strerror(errno);
        ASSERT_TRUE(WaitFor(fd, POLLIN));
        std::string reply = Receive(fn, fd, 1 << 20);
        ASSERT_EQ(reply.size(), packet.size());
        EXPECT_EQ(reply[0], char(ICMP_ECHOREPLY));
        EXPECT_TRUE(SameBytes(reply.substr(sizeof request), data));
    }
}

}  // namespace
