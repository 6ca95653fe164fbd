// Datagram sockets over loopback, and Unix-domain sockets in a temporary
// directory.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

#include "ml-values.h"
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

}  // namespace
