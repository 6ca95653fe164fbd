// Socket options and the ioctl queries.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "ml-values.h"
#include "sock-test.h"

namespace {

class SockOption : public SockTest {
protected:
    // What ctlNAME (socket, NONE or SOME b) answers.
    bool Flag(const char* name, int fd, std::optional<bool> set)
    {
        MLValue opt = set ? Some(BoolToML(*set)) : MLNone;
        return Call(name, Tuple({MkInt(fd), opt})) == MLTrue;
    }
    int SysOpt(int fd, int level, int option)
    {
        int v = -1;
        socklen_t len = sizeof v;
        EXPECT_EQ(getsockopt(fd, level, option, &v, &len), 0);
        return v;
    }
};

// Off on a new socket; on once set, as the next query and the system say;
// off again.  Where the system refuses to set a flag (SO_DEBUG without
// CAP_NET_ADMIN), the function raises what the system said.
TEST_F(SockOption, FlagsAreQueriedAndSet)
{
    struct Case {
        const char* name;
        int level;
        int option;
    };
    const Case cases[] = {
        {"ctlDEBUG", SOL_SOCKET, SO_DEBUG},         {"ctlREUSEADDR", SOL_SOCKET, SO_REUSEADDR},
        {"ctlKEEPALIVE", SOL_SOCKET, SO_KEEPALIVE}, {"ctlDONTROUTE", SOL_SOCKET, SO_DONTROUTE},
        {"ctlBROADCAST", SOL_SOCKET, SO_BROADCAST}, {"ctlOOBINLINE", SOL_SOCKET, SO_OOBINLINE},
        {"ctlNODELAY", IPPROTO_TCP, TCP_NODELAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = Socket(AF_INET, SOCK_STREAM);
        EXPECT_FALSE(Flag(c.name, fd, std::nullopt));
        int on = 1;
        int probe = Keep(socket(AF_INET, SOCK_STREAM, 0));
        if (setsockopt(probe, c.level, c.option, &on, sizeof on) < 0) {
            int err = errno;
            SysErrInfo e = Raised(c.name, Tuple({MkInt(fd), Some(MLTrue)}));
            EXPECT_EQ(e.err, err);
            continue;
        }
        EXPECT_TRUE(Flag(c.name, fd, true));
        EXPECT_TRUE(Flag(c.name, fd, std::nullopt));
        EXPECT_EQ(SysOpt(fd, c.level, c.option), 1);
        EXPECT_FALSE(Flag(c.name, fd, false));
        EXPECT_FALSE(Flag(c.name, fd, std::nullopt));
    }
}

TEST_F(SockOption, LingerIsOffOrATime)
{
    int fd = Socket(AF_INET, SOCK_STREAM);
    auto linger = [&](MLValue opt) -> std::optional<int64_t> {
        MLValue r = Call("ctlLINGER", Tuple({MkInt(fd), opt}));
        if (r == MLNone) return std::nullopt;
        return GetInt(GetFields(r).at(0));
    };
    EXPECT_EQ(linger(MLNone), std::nullopt);
    EXPECT_EQ(linger(Some(Some(MkInt(5)))), 5);
    EXPECT_EQ(linger(MLNone), 5);
    struct linger l = {};
    socklen_t len = sizeof l;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len), 0);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 5);
    EXPECT_EQ(linger(Some(MLNone)), std::nullopt);
    EXPECT_EQ(linger(MLNone), std::nullopt);
}

// The size set is the answer; a query answers what the kernel keeps
// (twice the size on this system).
TEST_F(SockOption, BufferSizesAnswerWhatIsSetThenWhatIsKept)
{
    for (auto [name, option] : {std::pair{"ctlSNDBUF", SO_SNDBUF}, std::pair{"ctlRCVBUF", SO_RCVBUF}}) {
        SCOPED_TRACE(name);
        int fd = Socket(AF_INET, SOCK_STREAM);
        EXPECT_EQ(GetInt(Call(name, Tuple({MkInt(fd), MLNone}))), SysOpt(fd, SOL_SOCKET, option));
        EXPECT_EQ(GetInt(Call(name, Tuple({MkInt(fd), Some(MkInt(20000))}))), 20000);
        int kept = SysOpt(fd, SOL_SOCKET, option);
        EXPECT_GE(kept, 20000);
        EXPECT_EQ(GetInt(Call(name, Tuple({MkInt(fd), MLNone}))), kept);
    }
}

TEST_F(SockOption, TypeNamesTheSocketsKind)
{
    auto [id, name] = GetConst(Call("getTYPE", MkInt(Socket(AF_INET, SOCK_DGRAM))));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(name, "DGRAM");
    EXPECT_EQ(GetConst(Call("getTYPE", MkInt(Socket(AF_UNIX, SOCK_STREAM)))).second, "STREAM");
}

// A closed loopback port refuses the connection after the call returned;
// the socket then reports the error once it is writable.
TEST_F(SockOption, ErrorIsPendingAfterARefusedConnect)
{
    int listener = Listener();
    int port = PortOf(GetBytes(SockName(listener)));
    Call("close", MkInt(listener));

    int fd = Socket(AF_INET, SOCK_STREAM);
    EXPECT_EQ(Call("getERROR", MkInt(fd)), MLFalse);
    Call("setNBIO", Tuple({MkInt(fd), MLTrue}));
    SysErrInfo e = Raised("connect", Tuple({MkInt(fd), Loopback(port)}));
    ASSERT_EQ(e.err, EINPROGRESS) << e.message;
    pollfd p = {fd, POLLOUT, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(Call("getERROR", MkInt(fd)), MLTrue);
    EXPECT_EQ(Call("getERROR", MkInt(fd)), MLFalse);
}

}  // namespace
