// The network databases, from the local files (only a name under the
// reserved domain .invalid reaches the resolver), and the entry builders
// with entries larger than the room a C call is promised.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gc.h"
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-values.h"
#include "sock-test.h"
#include "talvo-sockets/sock-util.h"

namespace {

using namespace std::string_literals;

struct HostEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::pair<int64_t, std::string> family;
    std::vector<std::string> addrs;
};

std::vector<std::string> GetStrings(MLValue list)
{
    std::vector<std::string> out;
    for (MLValue s : GetList(list)) out.push_back(GetBytes(s));
    return out;
}

// The fields of SOME entry.
std::vector<MLValue> EntryFields(MLValue opt)
{
    EXPECT_NE(opt, MLNone);
    if (opt == MLNone) return {MLUnit, MLNil, MLUnit, MLUnit};
    return GetFields(GetFields(opt).at(0));
}

HostEntry GetHost(MLValue opt)
{
    std::vector<MLValue> f = EntryFields(opt);
    return {GetString(f.at(0)), GetStrings(f.at(1)), GetConst(f.at(2)), GetStrings(f.at(3))};
}

class NetDB : public SockTest {};

TEST_F(NetDB, HostsComeFromTheLocalFile)
{
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(GetString(Call("getHostName", MLUnit)), name);

    HostEntry local = GetHost(Call("getHostByName", Bytes("localhost")));
    EXPECT_EQ(local.name, "localhost");
    EXPECT_EQ(local.family, std::make_pair(int64_t(2), "INET"s));
    ASSERT_FALSE(local.addrs.empty());
    EXPECT_EQ(Hex(local.addrs[0]), "7f 00 00 01");

    HostEntry byAddr = GetHost(Call("getHostByAddr", Bytes("\x7f\0\0\1"s)));
    EXPECT_FALSE(byAddr.name.empty());
    EXPECT_EQ(byAddr.family.second, "INET");
    ASSERT_FALSE(byAddr.addrs.empty());
    EXPECT_EQ(Hex(byAddr.addrs[0]), "7f 00 00 01");

    EXPECT_EQ(Call("getHostByName", Bytes("no-such-host.invalid")), MLNone);
    for (std::string wrong : {"\x7f\0\0"s, "\x7f\0\0\1\0"s, std::string(16, '\0')}) {
        SCOPED_TRACE(wrong.size());
        EXPECT_EQ(Call("getHostByAddr", Bytes(wrong)), MLNone);
    }
}

TEST_F(NetDB, ProtocolsServicesAndNetworks)
{
    std::vector<MLValue> tcp = EntryFields(Call("getProtByName", Bytes("tcp")));
    EXPECT_EQ(GetString(tcp.at(0)), "tcp");
    EXPECT_EQ(GetInt(tcp.at(2)), 6);
    std::vector<MLValue> udp = EntryFields(Call("getProtByNum", MkInt(17)));
    EXPECT_EQ(GetString(udp.at(0)), "udp");
    EXPECT_EQ(GetInt(udp.at(2)), 17);
    EXPECT_EQ(Call("getProtByName", Bytes("no-such-protocol")), MLNone);
    EXPECT_EQ(Call("getProtByNum", MkInt(-5)), MLNone);

    // Ports in host byte order both ways; NONE takes any protocol.
    for (bool anyProto : {false, true}) {
        SCOPED_TRACE(anyProto ? "NONE" : "SOME \"tcp\"");
        auto proto = [&] { return anyProto ? MLNone : Some(Bytes("tcp")); };
        std::vector<MLValue> http = EntryFields(Call("getServByName", Tuple({Bytes("http"), proto()})));
        EXPECT_EQ(GetString(http.at(0)), "http");
        EXPECT_EQ(GetInt(http.at(2)), 80);
        EXPECT_EQ(GetString(http.at(3)), "tcp");
        MLValue protoArg = proto();
        std::vector<MLValue> port80 = EntryFields(Call("getServByPort", Tuple({MkInt(80), protoArg})));
        EXPECT_EQ(GetString(port80.at(0)), "http");
        EXPECT_EQ(GetInt(port80.at(2)), 80);
    }
    EXPECT_EQ(Call("getServByName", Tuple({Bytes("no-such-service"), MLNone})), MLNone);
    EXPECT_EQ(Call("getServByPort", Tuple({MkInt(80), Some(Bytes("no-such-protocol"))})), MLNone);

    EXPECT_EQ(Call("getNetByName", Bytes("no-such-network")), MLNone);
    MLValue net = MkWord(msp_, 0x0a0b0c0d);
    EXPECT_EQ(Call("getNetByAddr", Tuple({net, MkInt(AF_INET)})), MLNone);
}

// Real look-ups from only the promised room.
TEST_F(NetDB, LookUpsStayWithinTheRoom)
{
    EXPECT_EQ(GetHost(InRoom("getHostByName", [&] { return Bytes("localhost"); })).name, "localhost");
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(GetString(EntryFields(InRoom("getProtByName", [&] { return Bytes("tcp"); })).at(0)), "tcp");
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(GetInt(EntryFields(InRoom("getServByName", [&] { return Tuple({Bytes("http"), MLNone}); })).at(2)), 80);
    EXPECT_TRUE(RoomKept());
}

// Entries as the system might hand them out, with more aliases, addresses
// and name than the room holds: everything built before a collection must
// come through it.  The collections come while the alias list is built,
// before a string when the list has left too little room (the sweep of
// alias counts finds that point), and inside a long string's allocation
// when generation 1 is full.
class EntryBuilders : public SockTest {
protected:
    struct Strings {
        std::vector<std::string> store;
        std::vector<char*> ptrs;
        Strings(size_t n, size_t len)
        {
            for (size_t i = 0; i < n; i++) store.push_back(std::to_string(i) + std::string(len, 'a' + char(i % 26)));
            for (std::string& s : store) ptrs.push_back(s.data());
            ptrs.push_back(nullptr);
        }
        char** list() { return ptrs.data(); }
    };
    struct Size {
        size_t aliases, aliasLen, nameLen;
        bool gen1Full;
        std::string what() const
        {
            return std::to_string(aliases) + " aliases, name of " + std::to_string(nameLen) + (gen1Full ? ", generation 1 full" : "");
        }
    };
    static std::vector<Size> Sizes()
    {
        std::vector<Size> sizes = {{0, 0, 0, false}, {3, 5, 9, false}, {400, 40, 30, false},
                                   {10, 10, 5000, false}, {10, 10, 5000, true}, {300, 20, 6000, true}};
        for (size_t n = 90; n <= 120; n++) sizes.push_back({n, 15, 7, false});
        return sizes;
    }

    // Fills generation 1's string arena with garbage strings of more than
    // 4095 characters until a 5000-character string no longer fits.
    void FillGen1()
    {
        ArenaDesc* a = h_.arena(1, StringIndex);
        while (Gen1HasRoom(msp_->heap, a, ObjBytes(627))) ML_AllocString(msp_, 4100);
    }

    // The fields of the entry that build makes from only the room, the
    // name and aliases that every entry starts with checked.
    template <typename F>
    std::vector<MLValue> Built(const Size& sz, F build, const std::string& name, const Strings& aliases)
    {
        InvokeGC(msp_, 0);
        if (sz.gen1Full) FillGen1();
        LeaveOnlyCallRoom(msp_);
        MLValue entry = build();
        EXPECT_TRUE(RoomKept());
        EXPECT_TRUE(AllInHeap(entry));
        std::vector<MLValue> f = EntryFields(entry);
        EXPECT_EQ(GetString(f.at(0)), name);
        EXPECT_EQ(GetStrings(f.at(1)), aliases.store);
        return f;
    }
};

TEST_F(EntryBuilders, HostEntriesOfAnySize)
{
    for (const Size& sz : Sizes()) {
        for (size_t nAddrs : {size_t(0), size_t(1), size_t(500)}) {
            SCOPED_TRACE(sz.what() + ", " + std::to_string(nAddrs) + " addresses");
            std::string name(sz.nameLen, 'h');
            Strings aliases(sz.aliases, sz.aliasLen);
            std::vector<std::string> addrStore;
            for (size_t i = 0; i < nAddrs; i++) addrStore.push_back({char(10), char(i >> 16), char(i >> 8), char(i)});
            Strings addrs(0, 0);
            addrs.ptrs.clear();
            for (std::string& a : addrStore) addrs.ptrs.push_back(a.data());
            addrs.ptrs.push_back(nullptr);
            hostent h = {name.data(), aliases.list(), AF_INET, 4, addrs.list()};

            std::vector<MLValue> f = Built(sz, [&] { return _util_NetDB_mkhostent(msp_, &h); }, name, aliases);
            EXPECT_EQ(GetConst(f.at(2)), std::make_pair(int64_t(2), "INET"s));
            EXPECT_EQ(GetStrings(f.at(3)), addrStore);
        }
    }
}

TEST_F(EntryBuilders, NetworkServiceAndProtocolEntriesOfAnySize)
{
    for (const Size& sz : Sizes()) {
        SCOPED_TRACE(sz.what());
        std::string name(sz.nameLen, 'n');
        std::string proto(sz.nameLen, 'p');
        Strings aliases(sz.aliases, sz.aliasLen);

        netent n = {name.data(), aliases.list(), AF_UNIX, 0x7f000000};
        std::vector<MLValue> f = Built(sz, [&] { return _util_NetDB_mknetent(msp_, &n); }, name, aliases);
        EXPECT_EQ(GetConst(f.at(2)), std::make_pair(int64_t(1), "UNIX"s));
        EXPECT_EQ(GetWord(f.at(3)), 0x7f000000u);

        servent s = {name.data(), aliases.list(), int(htons(8080)), proto.data()};
        f = Built(sz, [&] { return _util_NetDB_mkservent(msp_, &s); }, name, aliases);
        EXPECT_EQ(GetInt(f.at(2)), 8080);
        EXPECT_EQ(GetString(f.at(3)), proto);

        protoent p = {name.data(), aliases.list(), 132};
        f = Built(sz, [&] { return _util_NetDB_mkprotoent(msp_, &p); }, name, aliases);
        EXPECT_EQ(GetInt(f.at(2)), 132);
    }
    EXPECT_EQ(_util_NetDB_mkhostent(msp_, nullptr), MLNone);
    EXPECT_EQ(_util_NetDB_mknetent(msp_, nullptr), MLNone);
    EXPECT_EQ(_util_NetDB_mkservent(msp_, nullptr), MLNone);
    EXPECT_EQ(_util_NetDB_mkprotoent(msp_, nullptr), MLNone);
}

}  // namespace
