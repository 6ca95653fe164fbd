// "POSIX-ProcEnv": identities (changed in children), groups, the system's
// name and configuration, times, the environment and terminals.
#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <sys/times.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "c-libraries.h"
#include "fork-child.h"
#include "lib-test.h"
#include "ml-values.h"
#include "posix-procenv/posix-procenv.h"

namespace {

// The tests mostly compare a library function's result with what the same process learns from the
// C library directly. Changes to ids, groups or sessions are made in forked children, so that they
// do not reach the tests that follow.
class ProcEnvLib : public LibTest {
protected:
    ProcEnvLib() : LibTest(POSIX_ProcEnv_Library.name) {}
};

// Sets and unsets environment variables for its lifetime, then puts back
// what was there.
class ScopedEnv {
public:
    // Has to be spelled out, since declaring the deleted copy constructor removes the implicit
    // default one.
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        // Goes backwards so that the oldest value wins when a name was set twice. If X was unset
        // and then got "1" and "2", the saved values are none and "1"; undoing them in reverse
        // sets "1" and then unsets X.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
    // A null value unsets the variable.
    void Set(const std::string& name, const char* value)
    {
        const char* old = getenv(name.c_str());
        // The old value is copied before the change, because getenv points into the environment
        // that setenv may overwrite.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }

private:
    // One entry for each call of Set, in call order; nullopt means the variable was not there,
    // which differs from an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<uint64_t> Words(MLValue list)
{
    std::vector<uint64_t> w;
    for (MLValue v : GetList(list)) w.push_back(GetWord(v));
    return w;
}

std::vector<uint64_t> SystemGroups()
{
    // With a size of 0, getgroups writes nothing and returns the number of groups, which sizes the
    // array for the second call.
    std::vector<gid_t> ids(size_t(getgroups(0, nullptr)));
    // Cut to the number of ids the second call really wrote.
    ids.resize(size_t(getgroups(int(ids.size()), ids.data())));
    return std::vector<uint64_t>(ids.begin(), ids.end());
}

TEST_F(ProcEnvLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_ProcEnv_Library, {
        {"getpid", _ml_P_ProcEnv_getpid},
        {"getppid", _ml_P_ProcEnv_getppid},
        {"getuid", _ml_P_ProcEnv_getuid},
        {"geteuid", _ml_P_ProcEnv_geteuid},
        {"getgid", _ml_P_ProcEnv_getgid},
        {"getegid", _ml_P_ProcEnv_getegid},
        {"setuid", _ml_P_ProcEnv_setuid},
        {"setgid", _ml_P_ProcEnv_setgid},
        {"getgroups", _ml_P_ProcEnv_getgroups},
        {"getlogin", _ml_P_ProcEnv_getlogin},
        {"getpgrp", _ml_P_ProcEnv_getpgrp},
        {"setsid", _ml_P_ProcEnv_setsid},
        {"setpgid", _ml_P_ProcEnv_setpgid},
        {"uname", _ml_P_ProcEnv_uname},
        {"sysconf", _ml_P_ProcEnv_sysconf},
        {"time", _ml_P_ProcEnv_time},
        {"times", _ml_P_ProcEnv_times},
        {"getenv", _ml_P_ProcEnv_getenv},
        {"environ", _ml_P_ProcEnv_environ},
        {"ctermid", _ml_P_ProcEnv_ctermid},
        {"ttyname", _ml_P_ProcEnv_ttyname},
        {"isatty", _ml_P_ProcEnv_isatty},
    }));
}

TEST_F(ProcEnvLib, GettersGiveTheProcessIds)
{
    // Process ids come back as ML ints but user and group ids as words, hence the two readers.
    EXPECT_EQ(GetInt(Call("getpid", MLUnit)), getpid());
    EXPECT_EQ(GetInt(Call("getppid", MLUnit)), getppid());
    EXPECT_EQ(GetInt(Call("getpgrp", MLUnit)), getpgrp());
    EXPECT_EQ(GetWord(Call("getuid", MLUnit)), getuid());
    EXPECT_EQ(GetWord(Call("geteuid", MLUnit)), geteuid());
    EXPECT_EQ(GetWord(Call("getgid", MLUnit)), getgid());
    EXPECT_EQ(GetWord(Call("getegid", MLUnit)), getegid());
}

// As root the ids switch, after which going back is refused; otherwise the
// switch to root itself is refused.
TEST_F(ProcEnvLib, SetuidAndSetgidSwitchIdsOrGiveEPERM)
{
    if (geteuid() != 0) {
        EXPECT_TRUE(IsErrno(Raises("setgid", MkWord(msp_, 0)), EPERM, "<setgid>"));
        EXPECT_TRUE(IsErrno(Raises("setuid", MkWord(msp_, 0)), EPERM, "<setuid>"));
        return;
    }
    // The id needs no account, since the kernel accepts any number here.
    constexpr uint64_t Id = 4242;
    // The switch cannot be undone, so it is left to a child. Its exit code names the step that
    // failed.
    int status = RunInChild([&] {
        // The group has to change first: once the user id is no longer root's, setgid to a new id
        // would be refused.
        if (Call("setgid", MkWord(msp_, Id)) != MLUnit || getgid() != Id || getegid() != Id) return 1;
        if (Call("setuid", MkWord(msp_, Id)) != MLUnit || getuid() != Id || geteuid() != Id) return 2;
        // For root, setuid replaces the real, effective and saved ids together, so no id of 0 is
        // left to return to.
        if (!IsErrno(Raises("setuid", MkWord(msp_, 0)), EPERM, "<setuid>")) return 3;
        if (!IsErrno(Raises("setgid", MkWord(msp_, 0)), EPERM, "<setgid>")) return 4;
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

TEST_F(ProcEnvLib, GetgroupsGivesTheSupplementaryGroups)
{
    MLValue groups = InRoom("getgroups", MLUnit);
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(Words(groups), SystemGroups());
}

// 20 ids pass the local array of 16; 300 ids (40 bytes each) pass the
// room of a C call.
TEST_F(ProcEnvLib, GetgroupsGivesThemAllPastSixteenAndPastTheRoom)
{
    if (geteuid() != 0) GTEST_SKIP() << "setgroups needs root";
    for (size_t n : {20, 300}) {
        SCOPED_TRACE(n);
        int status = RunInChild([&] {
            std::vector<gid_t> ids;
            // The ids rise from 5000 in steps of 7, up to 5133 for 20 and 7093 for 300. Rising
            // order matters because Linux keeps the list sorted, and the comparison below checks
            // the order.
            for (size_t i = 0; i < n; i++) ids.push_back(gid_t(5000 + 7 * i));
            if (setgroups(ids.size(), ids.data()) != 0) return 1;
            MLValue groups = InRoom("getgroups", MLUnit);
            if (!RoomKept()) return 2;
            if (Words(groups) != std::vector<uint64_t>(ids.begin(), ids.end())) return 3;
            return 0;
        });
        EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
    }
}

TEST_F(ProcEnvLib, SetsidAndSetpgidMakeNewSessionsAndGroups)
{
    // setsid is refused to the leader of a process group. A fresh child is still in its parent's
    // group, so the first call works; it makes the child a leader, so the second gives EPERM.
    int status = RunInChild([&] {
        if (GetInt(Call("setsid", MLUnit)) != getpid() || getsid(0) != getpid()) return 1;
        if (!IsErrno(Raises("setsid", MLUnit), EPERM, "<setsid>")) return 2;
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
    // A new child is needed, as a session leader may not change its process group.
    status = RunInChild([&] {
        // Zero for both means the calling process and a group named after its own pid.
        if (Call("setpgid", MkTuple(msp_, {MkInt(0), MkInt(0)})) != MLUnit || getpgrp() != getpid()) return 1;
        if (!IsErrno(Raises("setpgid", MkTuple(msp_, {MkInt(0), MkInt(-1)})), EINVAL, "<setpgid>")) return 2;
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

TEST_F(ProcEnvLib, UnameGivesTheFivePairsInOrder)
{
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    // Comparing whole vectors checks the labels, the values, the order and that there are exactly
    // five pairs.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sysname", u.sysname}, {"nodename", u.nodename}, {"release", u.release},
        {"version", u.version}, {"machine", u.machine},
    };
    MLValue list = InRoom("uname", MLUnit);
    EXPECT_TRUE(RoomKept());
    std::vector<std::pair<std::string, std::string>> got;
    for (MLValue p : GetList(list)) got.emplace_back(GetString(GetFields(p).at(0)), GetString(GetFields(p).at(1)));
    EXPECT_EQ(got, expected);
}

TEST_F(ProcEnvLib, SysconfAnswersByNameWithoutThePrefix)
{
    EXPECT_EQ(GetWord(Call("sysconf", MkString(msp_, "PAGESIZE"))), uint64_t(getpagesize()));
    EXPECT_EQ(GetWord(Call("sysconf", MkString(msp_, "NGROUPS_MAX"))), uint64_t(sysconf(_SC_NGROUPS_MAX)));
    // The full C name is not a known name and gives EINVAL, whereas a known name the system has no
    // value for gets the other error below.
    EXPECT_TRUE(IsErrno(Raises("sysconf", MkString(msp_, "_SC_PAGESIZE")), EINVAL, "<sysconf>"));
    // glibc answers -1 and leaves errno at 0.
    EXPECT_TRUE(IsSysErr(Raises("sysconf", MkString(msp_, "TRACE")), "unsupported POSIX feature", "<sysconf>"));
}

// The elapsed ticks are near 2^31 on a machine up for some months: the
// count must come back whole.
TEST_F(ProcEnvLib, TimeAndTimesGiveTheFullCounts)
{
    // The clock is read before and after the call, so the answer must lie between the two, even if
    // a second passes meanwhile.
    time_t before = time(nullptr);
    int64_t t = GetInt(Call("time", MLUnit));
    EXPECT_GE(t, before);
    EXPECT_LE(t, time(nullptr));

    struct tms tms;
    int64_t ticks0 = int64_t(times(&tms));
    std::vector<MLValue> f = GetFields(Call("times", MLUnit));
    // This call fills tms again. CPU times only grow, so the user and system times returned
    // earlier may not exceed these.
    int64_t ticks1 = int64_t(times(&tms));
    ASSERT_EQ(f.size(), 5u);
    EXPECT_GE(GetInt(f[0]), ticks0);
    EXPECT_LE(GetInt(f[0]), ticks1);
    EXPECT_LE(GetInt(f[1]), int64_t(tms.tms_utime));
    EXPECT_LE(GetInt(f[2]), int64_t(tms.tms_stime));
}

TEST_F(ProcEnvLib, GetenvGivesSomeValueOrNone)
{
    ScopedEnv env;
    env.Set("TALVO_TEST_SET", "a value");
    env.Set("TALVO_TEST_EMPTY", "");
    env.Set("TALVO_TEST_UNSET", nullptr);
    // Maps MLNone to nullopt and otherwise unwraps the single field, which keeps a variable set to
    // "" apart from one that is not set.
    auto value = [&](const char* name) -> std::optional<std::string> {
        MLValue r = Call("getenv", MkString(msp_, name));
        if (r == MLNone) return std::nullopt;
        return GetString(GetFields(r).at(0));
    };
    EXPECT_EQ(value("TALVO_TEST_SET"), "a value");
    EXPECT_EQ(value("TALVO_TEST_EMPTY"), "");
    EXPECT_EQ(value("TALVO_TEST_UNSET"), std::nullopt);
}

// 400 variables of about 100 bytes: some 40 KiB of strings and cells.
TEST_F(ProcEnvLib, EnvironGivesTheWholeEnvironmentInOrder)
{
    ScopedEnv env;
    // Each value is one letter repeated 80 times, chosen by i % 26: number 27 is all 'b'.
    // Neighbours differ, so a mixed-up string would show.
    for (int i = 0; i < 400; i++) env.Set("TALVO_TEST_V" + std::to_string(i), std::string(80, char('a' + i % 26)).c_str());
    // Taken after the last Set, since setenv may move the environment and would change its
    // contents.
    std::vector<std::string> expected;
    for (char** e = environ; *e != nullptr; e++) expected.push_back(*e);
    MLValue list = InRoom("environ", MLUnit);
    EXPECT_TRUE(RoomKept());
    std::vector<std::string> got;
    for (MLValue s : GetList(list)) got.push_back(GetString(s));
    EXPECT_EQ(got, expected);
}

TEST_F(ProcEnvLib, TtynameAndIsattyTellTerminalsFromOtherDescriptors)
{
    // A pseudo-terminal gives the test a real terminal even when it runs without one.
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetString(Call("ttyname", MkInt(slave))), ttyname(slave));
    EXPECT_EQ(Call("isatty", MkInt(slave)), MLTrue);
    // From here on the number in slave names no open descriptor: ttyname must raise, while isatty
    // must simply answer false.
    close(slave);
    close(master);
    EXPECT_TRUE(IsSysErr(Raises("ttyname", MkInt(slave)), "not a terminal device", "<ttyname>"));
    EXPECT_EQ(Call("isatty", MkInt(slave)), MLFalse);
}

TEST_F(ProcEnvLib, CtermidAndGetlogin)
{
    EXPECT_EQ(GetString(Call("ctermid", MLUnit)), ctermid(nullptr));
    // A process may have no login name, for example without a controlling terminal, so either
    // outcome is accepted as long as the library agrees with the C call.
    const char* login = getlogin();
    if (login != nullptr) EXPECT_EQ(GetString(Call("getlogin", MLUnit)), login);
    else EXPECT_TRUE(IsSysErr(Raises("getlogin", MLUnit), "no login name", "<getlogin>"));
}

}  // namespace
