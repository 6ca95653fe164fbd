// Stream sockets over loopback: connecting, sending and receiving, urgent
// data, and the checks of buffer ranges.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fork-child.h"
#include "ml-globals.h"
#include "ml-values.h"
#include "sock-test.h"

namespace {

using namespace std::string_literals;

class SockStream : public SockTest {
protected:
    // sendBuf of n bytes of b from offset off.
    int64_t Send(int fd, std::string_view b, int64_t off, int64_t n, bool oob = false)
    {
        return GetInt(Call("sendBuf", Tuple({MkInt(fd), Bytes(b), MkInt(off), MkInt(n), BoolToML(oob), MLFalse})));
    }
    MLValue RecvArg(int fd, int64_t n, bool oob = false, bool peek = false)
    {
        return Tuple({MkInt(fd), MkInt(n), BoolToML(oob), BoolToML(peek)});
    }
    std::string Recv(int fd, int64_t n, bool oob = false, bool peek = false)
    {
        return GetBytes(Call("recv", RecvArg(fd, n, oob, peek)));
    }
};

TEST_F(SockStream, AcceptGivesThePeersAddress)
{
    int listener = Listener();
    std::string listenAddr = GetBytes(SockName(listener));
    ASSERT_EQ(listenAddr.size(), 16u);
    EXPECT_EQ(Hex(listenAddr.substr(0, 2)), "00 02");
    EXPECT_EQ(Hex(listenAddr.substr(4, 4)), "7f 00 00 01");
    EXPECT_NE(PortOf(listenAddr), 0);

    int client = Socket(AF_INET, SOCK_STREAM);
    Call("connect", Tuple({MkInt(client), Loopback(PortOf(listenAddr))}));
    std::string clientAddr = GetBytes(SockName(client));
    std::vector<MLValue> accepted = GetFields(Call("accept", MkInt(listener)));
    int server = Keep(int(GetInt(accepted.at(0))));
    EXPECT_EQ(Hex(GetBytes(accepted.at(1))), Hex(clientAddr));
    EXPECT_EQ(Hex(GetBytes(Call("getPeerName", MkInt(server)))), Hex(clientAddr));
    EXPECT_EQ(Hex(GetBytes(Call("getPeerName", MkInt(client)))), Hex(listenAddr));
}

TEST_F(SockStream, SendsFromAnOffsetAndReceivesWhatIsWaiting)
{
    auto [client, server] = Connected();
    EXPECT_EQ(Send(client, "0123456789", 2, 3), 3);
    ASSERT_TRUE(WaitForBytes(server, 3));
    EXPECT_EQ(GetInt(Call("getNREAD", MkInt(server))), 3);

    // Three bytes of ten: the vector holds them, zeros after them in its
    // word, however stale the memory it was made in.
    Scribble();
    MLValue got = Direct("recv", RecvArg(server, 10));
    EXPECT_EQ(GetBytes(got), "234");
    EXPECT_EQ(Hex(WholeWords(got)), Hex("234"s + std::string(5, '\0')));

    // A large read goes through generation 1 and is shrunk to the count.
    EXPECT_EQ(Send(client, std::string(9000, 'z'), 0, 9000), 9000);
    ASSERT_TRUE(WaitForBytes(server, 9000));
    EXPECT_EQ(Recv(server, 100000), std::string(9000, 'z'));
}

TEST_F(SockStream, ReceivesIntoAnArrayAtAnOffset)
{
    auto [client, server] = Connected();
    EXPECT_EQ(Send(client, "abcd", 0, 4), 4);
    ASSERT_TRUE(WaitForBytes(server, 4));
    MLValue arr = ByteArray("----------");
    MLValue n = Direct("recvBuf", Tuple({MkInt(server), arr, MkInt(3), MkInt(6), MLFalse, MLFalse}));
    EXPECT_EQ(GetInt(n), 4);
    EXPECT_EQ(GetBytes(arr), "---abcd---");
}

TEST_F(SockStream, PeekLeavesTheDataAndUrgentDataComesAtItsMark)
{
    auto [client, server] = Connected();
    EXPECT_EQ(Send(client, "hello", 0, 5), 5);
    ASSERT_TRUE(WaitForBytes(server, 5));
    EXPECT_EQ(Recv(server, 10, false, true), "hello");
    EXPECT_EQ(GetInt(Call("getNREAD", MkInt(server))), 5);
    EXPECT_EQ(Recv(server, 10), "hello");

    // One urgent byte after three ordinary ones: the ordinary read stops
    // at the mark, where the urgent byte is read with oob.
    EXPECT_EQ(Send(client, "abc", 0, 3), 3);
    EXPECT_EQ(Send(client, "!", 0, 1, true), 1);
    ASSERT_TRUE(WaitFor(server, POLLPRI));
    EXPECT_EQ(Call("getATMARK", MkInt(server)), MLFalse);
    EXPECT_EQ(Recv(server, 10), "abc");
    EXPECT_EQ(Call("getATMARK", MkInt(server)), MLTrue);
    EXPECT_EQ(Recv(server, 1, true), "!");
}

TEST_F(SockStream, NonBlockingAndShutDown)
{
    auto [client, server] = Connected();
    Call("setNBIO", Tuple({MkInt(server), MLTrue}));
    EXPECT_TRUE(IsSysErr(Raised("recv", RecvArg(server, 10)), EAGAIN, "<recv>"));
    Call("setNBIO", Tuple({MkInt(server), MLFalse}));

    // recvFrom on a connected stream: the system names no sender.
    EXPECT_EQ(Send(client, "x", 0, 1), 1);
    std::vector<MLValue> from = GetFields(Call("recvFrom", RecvArg(server, 10)));
    EXPECT_EQ(GetBytes(from.at(0)), "x");
    EXPECT_EQ(SeqLen(from.at(1)), 0);

    Call("shutdown", Tuple({MkInt(client), MkInt(SHUT_WR)}));
    MLValue eof = Call("recv", RecvArg(server, 10));
    EXPECT_EQ(eof, StaticValue(_ML_string0));
    std::vector<MLValue> eofFrom = GetFields(Call("recvFrom", RecvArg(server, 10)));
    EXPECT_EQ(eofFrom.at(0), StaticValue(_ML_string0));

    // Sending on the shut side: EPIPE, and SIGPIPE, which ML code would
    // have chosen to ignore.
    IgnoreSigPipe ignore;
    EXPECT_TRUE(IsSysErr(Raised("sendBuf", Tuple({MkInt(client), Bytes("y"), MkInt(0), MkInt(1), MLFalse, MLFalse})),
                         EPIPE, "<sendbuf>"));
}

// Received bytes are followed by at least one zero byte, as a string's
// are, also when their count is a multiple of 8: the whole of the data's
// raw object is the bytes and then zeros, however stale the memory it was
// made in.
TEST_F(SockStream, ReceivedBytesEndInAZeroByte)
{
    auto [client, server] = Connected();
    for (bool from : {false, true}) {
        for (const std::string& sent : {"12345678"s, "0123456789abcdef"s, "abc"s}) {
            SCOPED_TRACE((from ? "recvFrom of "s : "recv of "s) + sent);
            int64_t n = int64_t(sent.size());
            ASSERT_EQ(Send(client, sent, 0, n), n);
            ASSERT_TRUE(WaitForBytes(server, int(n)));
            Scribble();
            MLValue got = Direct(from ? "recvFrom" : "recv", RecvArg(server, n));
            MLValue data = SeqData(from ? GetFields(got).at(0) : got);
            std::string words(PtrOf<char>(data), WordSzB * GetDescLen(ObjDesc(data)));
            EXPECT_EQ(Hex(words), Hex(sent + std::string(8 - sent.size() % 8, '\0')));
        }
    }
}

// A count that the heap could not hold is cut, and the bytes waiting are
// received.  In a child, since the fault it guards against ends the
// process.
TEST_F(SockStream, HugeCountsReceiveWhatThereIs)
{
    auto [client, server] = Connected();
    int status = RunInChild([&, client = client, server = server] {
        int failure = 1;
        for (const char* fn : {"recv", "recvFrom"}) {
            if (send(client, "abc", 3, 0) != 3 || !WaitForBytes(server, 3)) return failure;
            MLValue got = Direct(fn, RecvArg(server, int64_t(1) << 36));
            if (GetBytes(fn == "recv"s ? got : GetFields(got).at(0)) != "abc") return failure + 1;
            failure += 2;
        }
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

// Ranges outside the buffer are refused before the system is called:
// nothing is sent, nothing received, the array is unchanged.
TEST_F(SockStream, RefusesRangesOutsideTheBuffer)
{
    auto [client, server] = Connected();
    EXPECT_EQ(Send(client, "waiting", 0, 7), 7);
    ASSERT_TRUE(WaitForBytes(server, 7));
    struct Range {
        int64_t off, n;
    };
    const int64_t huge = int64_t(1) << 61;
    const Range ranges[] = {{-1, 1}, {0, -1}, {5, 6}, {11, 0}, {10, 1}, {huge, huge}, {1, huge}};
    for (Range r : ranges) {
        SCOPED_TRACE(std::to_string(r.off) + ", " + std::to_string(r.n));
        MLValue arr = ByteArray("0123456789");
        MLValue packet = Direct("recvBuf", Tuple({MkInt(server), arr, MkInt(r.off), MkInt(r.n), MLFalse, MLFalse}));
        EXPECT_TRUE(IsRaisedSysErr(msp_, packet));
        EXPECT_TRUE(IsSysErr(ReadSysErr(packet), EINVAL, "<recvbuf>"));
        packet = Direct("recvBufFrom", Tuple({MkInt(server), arr, MkInt(r.off), MkInt(r.n), MLFalse, MLFalse}));
        EXPECT_TRUE(IsSysErr(ReadSysErr(packet), EINVAL, "<recvbuffrom>"));
        EXPECT_EQ(GetBytes(arr), "0123456789");

        packet = Direct("sendBuf", Tuple({MkInt(client), arr, MkInt(r.off), MkInt(r.n), MLFalse, MLFalse}));
        EXPECT_TRUE(IsSysErr(ReadSysErr(packet), EINVAL, "<sendbuf>"));
        MLValue to = Direct("inetany", MkInt(9));
        packet = Direct("sendBufTo", Tuple({MkInt(client), arr, MkInt(r.off), MkInt(r.n), MLFalse, MLFalse, to}));
        EXPECT_TRUE(IsSysErr(ReadSysErr(packet), EINVAL, "<sendbufto>"));
    }
    EXPECT_TRUE(IsSysErr(Raised("recv", RecvArg(server, -1)), EINVAL, "<recv>"));
    EXPECT_TRUE(IsSysErr(Raised("recvFrom", RecvArg(server, -1)), EINVAL, "<recvfrom>"));
    // The bytes are still there, and nothing more came.
    EXPECT_EQ(GetInt(Call("getNREAD", MkInt(server))), 7);
    EXPECT_EQ(Recv(server, 100), "waiting");
    // An empty range at the end is inside.
    EXPECT_EQ(Send(client, "0123456789", 10, 0), 0);
}

}  // namespace
