// Socket addresses as ML code builds and takes them apart, and the tables
// of families and types.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "blast.h"
#include "heap-check.h"
#include "ml-values.h"
#include "sock-test.h"

namespace {

using namespace std::string_literals;

// Builds socket addresses with the library's functions, compares their raw bytes, and passes them
// to the functions that take them apart or name their family. Cases hold lambdas that build their
// arguments just before use, because a call that runs ML code may collect and move values made
// earlier. The remaining tests cover refused input, the tables of families and types, and whether
// an address is a sound heap value that survives being blasted out and in.
class SockAddr : public SockTest {};

// The address bytes, then the zeros that must fill the rest of the last
// data word.
TEST_F(SockAddr, BuildsTheLayoutMLCodeExpects)
{
    struct Case {
        const char* what;
        std::function<MLValue()> build;
        std::string bytes;
    };
    // The second byte holds the family, and the port follows with its high byte first: 8080 is
    // 0x1f90, so the bytes are 1f 90. An Internet address then has four host bytes and zeros up to
    // 16 bytes in all; a Unix address has the path alone, without a terminating zero.
    const Case cases[] = {
        {"inetany 80", [&] { return Call("inetany", MkInt(80)); }, "\0\2\0\x50"s + std::string(12, '\0')},
        {"toInetAddr 127.0.0.1:8080", [&] { return Call("toInetAddr", Tuple({Bytes("\x7f\0\0\1"s), MkInt(8080)})); },
         "\0\2\x1f\x90\x7f\0\0\1"s + std::string(8, '\0')},
        {"toInetAddr of the first 4 of 6 bytes", [&] { return Call("toInetAddr", Tuple({Bytes("\1\2\3\4\5\6"), MkInt(65535)})); },
         "\0\2\xff\xff\1\2\3\4"s + std::string(8, '\0')},
        {"toUnixAddr /tmp/s", [&] { return Call("toUnixAddr", Bytes("/tmp/s")); }, "\0\1/tmp/s"s},
        {"toUnixAddr /tmp/", [&] { return Call("toUnixAddr", Bytes("/tmp/")); }, "\0\1/tmp/"s},
        {"toUnixAddr of 107 bytes", [&] { return Call("toUnixAddr", Bytes(std::string(107, 'p'))); },
         "\0\1"s + std::string(107, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MLValue addr = c.build();
        EXPECT_EQ(Hex(GetBytes(addr)), Hex(c.bytes));
        // "/tmp/" makes 7 bytes and needs 1 zero, and the 107-byte path makes 109 and needs 3. The
        // outer remainder turns 8 into 0 for a length such as the 8 of "/tmp/s", which already
        // fills its word.
        size_t tail = (8 - c.bytes.size() % 8) % 8;
        EXPECT_EQ(Hex(WholeWords(addr)), Hex(c.bytes + std::string(tail, '\0')));
    }
}

TEST_F(SockAddr, TakesApartWhatItBuilds)
{
    struct Case {
        std::string host;
        int port;
    };
    // Ports 0 and 65535 are the ends of the 16-bit range; 65535 read as a signed number would come
    // back as -1.
    for (const Case& c : {Case{"\0\0\0\0"s, 80}, Case{"\x7f\0\0\1"s, 8080}, Case{"\xff\xff\xff\xff"s, 0}, Case{"\1\2\3\4"s, 65535}}) {
        SCOPED_TRACE(Hex(c.host) + " " + std::to_string(c.port));
        MLValue addr = Call("toInetAddr", Tuple({Bytes(c.host), MkInt(c.port)}));
        std::vector<MLValue> parts = GetFields(Call("fromInetAddr", addr));
        EXPECT_EQ(Hex(GetBytes(parts.at(0))), Hex(c.host));
        // Four host bytes fill half of an 8-byte word, and the other half must be zero.
        EXPECT_EQ(Hex(WholeWords(parts.at(0))), Hex(c.host + std::string(4, '\0')));
        EXPECT_EQ(GetInt(parts.at(1)), c.port);
    }
    std::vector<MLValue> any = GetFields(Call("fromInetAddr", Call("inetany", MkInt(80))));
    EXPECT_EQ(Hex(GetBytes(any.at(0))), "00 00 00 00");
    EXPECT_EQ(GetInt(any.at(1)), 80);

    // The paths run from a single byte up to 107, the longest that toUnixAddr accepts.
    for (std::string path : {"/tmp/s"s, "x"s, std::string(107, 'q')}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetString(Call("fromUnixAddr", Call("toUnixAddr", Bytes(path)))), path);
    }
    // The path ends at the first zero byte, or at the end of the address.
    EXPECT_EQ(GetString(Call("fromUnixAddr", Bytes("\0\1ab\0cd"s))), "ab");
    // The family alone is the shortest address that is accepted, and its path is empty.
    EXPECT_EQ(GetString(Call("fromUnixAddr", Bytes("\0\1"s))), "");
}

TEST_F(SockAddr, RefusesVectorsTooShortAndPathsTooLong)
{
    // Most cases lie just beyond a limit: 7 bytes where family, port and host need 8, a host of 3
    // bytes, an address of 1 byte where the family takes 2, and a path of 108 bytes where 107
    // still fit. A path that is too long raises ENAMETOOLONG, the others EINVAL.
    const RaiseCase cases[] = {
        {"fromInetAddr", [&] { return Bytes("\0\2\0\x50\x7f\0\0"s); }, EINVAL, "<frominetaddr>"},
        {"fromInetAddr", [&] { return Bytes(""); }, EINVAL, "<frominetaddr>"},
        {"toInetAddr", [&] { return Tuple({Bytes("\x7f\0\0"s), MkInt(80)}); }, EINVAL, "<toinetaddr>"},
        {"fromUnixAddr", [&] { return Bytes("\0"s); }, EINVAL, "<fromunixaddr>"},
        {"toUnixAddr", [&] { return Bytes(std::string(108, 'p')); }, ENAMETOOLONG, "<tounixaddr>"},
        {"toUnixAddr", [&] { return Bytes(std::string(5000, 'p')); }, ENAMETOOLONG, "<tounixaddr>"},
        {"bind", [&] { return Tuple({MkInt(0), Bytes("\0"s)}); }, EINVAL, "<bind>"},
        {"connect", [&] { return Tuple({MkInt(0), Bytes(std::string(129, '\2'))}); }, EINVAL, "<connect>"},
    };
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.fn + std::string(" ") + c.location);
        // The location tells which function refused, so an error raised by another one on the way
        // would not pass.
        EXPECT_TRUE(IsSysErr(Raised(c.fn, c.arg()), c.err, c.location));
    }
}

TEST_F(SockAddr, NamesTheFamilyOfAnAddress)
{
    struct Case {
        const char* what;
        std::function<MLValue()> addr;
        // An address whose family cannot be named gives -1 and "<UNKNOWN>" instead of raising,
        // even when it is too short to hold a family.
        int64_t id;
        const char* name;
    };
    const Case cases[] = {
        {"IPv4", [&] { return Call("inetany", MkInt(80)); }, 2, "INET"},
        {"Unix", [&] { return Call("toUnixAddr", Bytes("/tmp/s")); }, 1, "UNIX"},
        {"netlink", [&] { return Bytes("\0\x10"s); }, 16, "ROUTE"},
        {"IPv6, not in the table", [&] { return Bytes("\0\x0a\0\0"s); }, -1, "<UNKNOWN>"},
        {"one byte", [&] { return Bytes("\0"s); }, -1, "<UNKNOWN>"},
        {"one byte, a family after it", [&] {
             MLValue v = Bytes("\0\2"s);
             // Overwrites the length word, so the vector is now one byte long while the family
             // byte 2 still lies behind its end. Code that read the family without looking at the
             // length would answer INET here.
             PtrOf(v)[1] = MkInt(1);
             return v;
         }, -1, "<UNKNOWN>"},
        {"empty", [&] { return Bytes(""); }, -1, "<UNKNOWN>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [id, name] = GetConst(Call("getAddrFamily", c.addr()));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
    }
}

// This system's numbers for the six families it has, in the table's order.
TEST_F(SockAddr, ListsTheFamiliesAndTypesWithinTheRoom)
{
    // Order counts in these comparisons, and the table's is not numeric: SNA, 22, stands before
    // DECnet, 12.
    const std::vector<ConstRow> families = {{1, "UNIX"}, {2, "INET"}, {22, "SNA"}, {12, "DECnet"}, {5, "APPLETALK"}, {16, "ROUTE"}};
    const std::vector<ConstRow> types = {{1, "STREAM"}, {2, "DGRAM"}, {3, "RAW"}, {4, "RDM"}, {5, "SEQPACKET"}};
    EXPECT_EQ(GetConstList(InRoom("listAddrFamilies", [] { return MLUnit; })), families);
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(GetConstList(InRoom("listSockTypes", [] { return MLUnit; })), types);
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(GetConstList(Call("listAddrFamilies", MLUnit)), families);
}

// Addresses are byte vectors over 64-bit raw data, full to their last byte:
// the heap keeps them as they are, and they blast out and back in.
TEST_F(SockAddr, AddressesAreWholeHeapValues)
{
    for (const char* what : {"inetany", "toUnixAddr"}) {
        SCOPED_TRACE(what);
        // The two differ in how they fill their words: inetany gives 16 bytes, exactly two words,
        // while "/tmp/ab" gives 9, so that its second word is mostly padding.
        MLValue addr = std::string(what) == "inetany" ? Direct("inetany", MkInt(80)) : Direct("toUnixAddr", Bytes("/tmp/ab"));
        // This copy lies outside the ML heap, so the last comparison does not depend on what
        // becomes of addr in between.
        std::string want = GetBytes(addr);
        EXPECT_EQ(CheckHeap(msp_), "");
        // The blast is copied into a C++ string too, so that the bytes BlastIn reads cannot move
        // while it allocates the result.
        std::string blast = GetBytes(BlastOut(msp_, addr));
        int error = 0;
        MLValue back = BlastIn(msp_, reinterpret_cast<const uint8_t*>(blast.data()), blast.size(), &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Hex(GetBytes(back)), Hex(want));
        // The heap is checked a second time because BlastIn has since added an object that it laid
        // out itself.
        EXPECT_EQ(CheckHeap(msp_), "");
    }
}

}  // namespace
