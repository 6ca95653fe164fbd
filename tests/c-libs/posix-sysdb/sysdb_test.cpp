// "POSIX-SysDB": group and password entries, as the re-entrant look-ups
// give them; look-ups that find nothing; entries whose lists and strings
// pass the room of a C call.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "c-libraries.h"
#include "call-room.h"
#include "lib-test.h"
#include "ml-values.h"
#include "posix-sysdb/posix-sysdb.h"

namespace {

class SysDBLib : public LibTest {
protected:
    SysDBLib() : LibTest(POSIX_SysDB_Library.name) {}
};

struct Group {
    std::string name;
    uint64_t gid;
    std::vector<std::string> members;
    bool operator==(const Group&) const = default;
};

struct Passwd {
    std::string name;
    uint64_t uid, gid;
    std::string home, shell;
    bool operator==(const Passwd&) const = default;
};

void PrintTo(const Group& g, std::ostream* os) { *os << g.name << ":" << g.gid << " +" << g.members.size(); }
void PrintTo(const Passwd& p, std::ostream* os)
{
    *os << p.name << ":" << p.uid << ":" << p.gid << ":" << p.home.size() << "b:" << p.shell.size() << "b";
}

Group FromC(const struct group& g)
{
    Group r{g.gr_name, g.gr_gid, {}};
    for (char** m = g.gr_mem; *m != nullptr; m++) r.members.push_back(*m);
    return r;
}

Passwd FromC(const struct passwd& p) { return {p.pw_name, p.pw_uid, p.pw_gid, p.pw_dir, p.pw_shell}; }

Group ReadGroup(MLValue v)
{
    std::vector<MLValue> f = GetFields(v);
    Group g{GetString(f.at(0)), GetWord(f.at(1)), {}};
    for (MLValue m : GetList(f.at(2))) g.members.push_back(GetString(m));
    return g;
}

Passwd ReadPasswd(MLValue v)
{
    std::vector<MLValue> f = GetFields(v);
    return {GetString(f.at(0)), GetWord(f.at(1)), GetWord(f.at(2)), GetString(f.at(3)), GetString(f.at(4))};
}

Group GroupR(gid_t gid)
{
    struct group g, *found = nullptr;
    std::vector<char> buf(1 << 16);
    EXPECT_EQ(getgrgid_r(gid, &g, buf.data(), buf.size(), &found), 0);
    return found != nullptr ? FromC(g) : Group{};
}

Passwd PasswdR(uid_t uid)
{
    struct passwd p, *found = nullptr;
    std::vector<char> buf(1 << 16);
    EXPECT_EQ(getpwuid_r(uid, &p, buf.data(), buf.size(), &found), 0);
    return found != nullptr ? FromC(p) : Passwd{};
}

TEST_F(SysDBLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_SysDB_Library, {
        {"getgrgid", _ml_P_SysDB_getgrgid},
        {"getgrnam", _ml_P_SysDB_getgrnam},
        {"getpwuid", _ml_P_SysDB_getpwuid},
        {"getpwnam", _ml_P_SysDB_getpwnam},
    }));
}

TEST_F(SysDBLib, EntriesEqualTheReentrantLookUps)
{
    Group g0 = GroupR(0);
    ASSERT_FALSE(g0.name.empty());
    EXPECT_EQ(ReadGroup(InRoom("getgrgid", MkWord(msp_, 0))), g0);
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(ReadGroup(InRoom("getgrnam", MkString(msp_, g0.name))), g0);
    EXPECT_TRUE(RoomKept());

    Passwd self = PasswdR(getuid());
    ASSERT_FALSE(self.name.empty());
    EXPECT_EQ(ReadPasswd(Call("getpwuid", MkWord(msp_, getuid()))), self);
    EXPECT_EQ(ReadPasswd(Call("getpwnam", MkString(msp_, "root"))), PasswdR(0));
}

// Not found is not a failure of the system: errno stays 0, and the message
// says what was looked for.
TEST_F(SysDBLib, LookUpsThatFindNothingRaiseWithNone)
{
    constexpr uint64_t NoId = 3999999999u;
    EXPECT_TRUE(IsSysErr(Raises("getgrgid", MkWord(msp_, NoId)), "no such group", "<getgrgid>"));
    EXPECT_TRUE(IsSysErr(Raises("getgrnam", MkString(msp_, "talvo-no-such-group")), "no such group", "<getgrnam>"));
    EXPECT_TRUE(IsSysErr(Raises("getpwuid", MkWord(msp_, NoId)), "no such user", "<getpwuid>"));
    EXPECT_TRUE(IsSysErr(Raises("getpwnam", MkString(msp_, "talvo-no-such-user")), "no such user", "<getpwnam>"));
}

// Entries whose member lists and strings come to more than the room of a
// C call, and strings long enough to go to generation 1: building the
// member list collects, and so does each long string, while the parts
// made before must stay valid.
TEST_F(SysDBLib, LargeEntriesSurviveTheCollectionsTheyNeed)
{
    for (size_t nameLen : {8, 6000}) {
        SCOPED_TRACE(nameLen);
        std::string name(nameLen, 'g');
        std::vector<std::string> members;
        for (int i = 0; i < 2000; i++) members.push_back("member-" + std::to_string(i) + std::string(20, 'm'));
        std::vector<char*> mem;
        for (std::string& m : members) mem.push_back(m.data());
        mem.push_back(nullptr);
        struct group g = {name.data(), const_cast<char*>("x"), 4321, mem.data()};

        LeaveOnlyCallRoom(msp_);
        MLValue entry = GroupEntry(msp_, &g, "<test>");
        EXPECT_TRUE(RoomKept());
        EXPECT_EQ(ReadGroup(entry), FromC(g));
    }

    std::string name(5000, 'n'), home(6000, 'h'), shell(7000, 's');
    struct passwd p = {name.data(), const_cast<char*>("x"), 1234, 5678, const_cast<char*>(""), home.data(),
                       shell.data()};
    LeaveOnlyCallRoom(msp_);
    MLValue entry = PasswdEntry(msp_, &p, "<test>");
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(ReadPasswd(entry), FromC(p));
}

}  // namespace
