// "POSIX-Process": constants, waiting for children, the exec family (in
// children), exit, kill, alarms and sleeping.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfun-test.h"
#include "fork-child.h"
#include "gc.h"
#include "lib-test.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"
#include "posix-process/posix-process.h"
#include "signals.h"

namespace {

constexpr uint64_t NsPerSec = 1000000000;

class ProcessLib : public LibTest {
protected:
    ProcessLib() : LibTest(POSIX_Process_Library.name) {}
    // Built without a collection, so that several lists and strings can be
    // held at once: the caller leaves room for them all.
    MLValue StringList(const std::vector<std::string>& strs)
    {
        std::vector<MLValue> elems;
        for (const std::string& s : strs) elems.push_back(MkString(msp_, s));
        return MkList(msp_, elems);
    }
};

// A child that runs body and exits with 0; its pid.
pid_t Spawn(void (*body)())
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

// Ends a child that has not been waited for.
void Reap(pid_t pid)
{
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

TEST_F(ProcessLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_Process_Library, {
        {"osval", _ml_P_Process_osval},
        {"fork", _ml_P_Process_fork},
        {"exec", _ml_P_Process_exec},
        {"exece", _ml_P_Process_exece},
        {"execp", _ml_P_Process_execp},
        {"waitpid", _ml_P_Process_waitpid},
        {"exit", _ml_P_Process_exit},
        {"kill", _ml_P_Process_kill},
        {"alarm", _ml_P_Process_alarm},
        {"pause", _ml_P_Process_pause},
        {"sleep", _ml_P_Process_sleep},
    }));
}

TEST_F(ProcessLib, OsvalKnowsTheTwoWaitFlagsByTheirExactNames)
{
    EXPECT_EQ(GetInt(Call("osval", MkString(msp_, "WNOHANG"))), WNOHANG);
    EXPECT_EQ(GetInt(Call("osval", MkString(msp_, "WUNTRACED"))), WUNTRACED);
    for (const char* name : {"wnohang", "WCONTINUED", ""})
        EXPECT_TRUE(IsSysErr(Raises("osval", MkString(msp_, name)), "system constant not defined", "<osval>"))
            << name;
}

TEST_F(ProcessLib, WaitpidTellsHowAChildChanged)
{
    struct Case {
        const char* what;
        void (*child)();
        int options;
        int how, value;  // pid 0 stands for the child's
        bool readyNow;
    };
    const Case cases[] = {
        {"exit 3", [] { _exit(3); }, 0, 0, 3, true},
        {"SIGKILL", [] { kill(getpid(), SIGKILL); }, 0, 1, SIGKILL, true},
        {"stopped", [] { kill(getpid(), SIGSTOP); }, WUNTRACED, 2, SIGSTOP, true},
        {"WNOHANG, none ready", [] { pause(); }, WNOHANG, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t pid = Spawn(c.child);
        ASSERT_GT(pid, 0);
        MLValue r = Call("waitpid", MkTuple(msp_, {MkInt(pid), MkWord(msp_, uint64_t(c.options))}));
        std::vector<MLValue> f = GetFields(r);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(GetInt(f[0]), c.readyNow ? pid : 0);
        EXPECT_EQ(GetInt(f[1]), c.how);
        EXPECT_EQ(GetInt(f[2]), c.value);
        if (!c.readyNow || c.how == 2) Reap(pid);
    }
    EXPECT_TRUE(IsErrno(Raises("waitpid", MkTuple(msp_, {MkInt(-1), MkWord(msp_, 0)})), ECHILD, "<waitpid>"));
}

// execp searches a PATH of the test's own: a folder of the user's PATH
// that they may not search makes the search fail with EACCES instead.
TEST_F(ProcessLib, ExecOfAMissingPathRaisesENOENT)
{
    MLValue arg = MkTuple(msp_, {MkString(msp_, "/no/such/program"), StringList({"program"})});
    EXPECT_TRUE(IsErrno(Raises("exec", arg), ENOENT, "<exec>"));
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    ASSERT_EQ(setenv("PATH", testing::TempDir().c_str(), 1), 0);
    arg = MkTuple(msp_, {MkString(msp_, "no-such-program-on-the-path"), StringList({"program"})});
    EXPECT_TRUE(IsErrno(Raises("execp", arg), ENOENT, "<execp>"));
    if (path != nullptr)
        setenv("PATH", saved.c_str(), 1);
    else
        unsetenv("PATH");
}

// Vectors past the 8192 bytes of a C call's room: 2000 arguments, and an
// environment of 1500 strings.  The shell's exit status shows what it got.
TEST_F(ProcessLib, ExecRunsTheProgramWithLongVectors)
{
    std::vector<std::string> args = {"sh", "-c", "[ $# -eq 1996 ] && [ \"${1996}\" = last ] && exit 7; exit 1", "sh"};
    while (args.size() < 1999) args.push_back("arg" + std::to_string(args.size()));
    args.push_back("last");
    ASSERT_EQ(args.size(), 2000u);
    // About 72 bytes a string, for the arguments and then the environment.
    InvokeGC(msp_, 0);
    ASSERT_FALSE(NeedGC(msp_, 72 * 3600));
    int status = RunInChild([&] {
        Call("execp", MkTuple(msp_, {MkString(msp_, "sh"), StringList(args)}));
        return 100;
    });
    EXPECT_EQ(ChildExitCode(status), 7) << DescribeWaitStatus(status);

    std::vector<std::string> env;
    for (int i = 0; i < 1500; i++) env.push_back("V" + std::to_string(i) + "=x");
    env.push_back("STATUS=42");
    status = RunInChild([&] {
        Call("exece", MkTuple(msp_, {MkString(msp_, "/bin/sh"), StringList({"sh", "-c", "exit $STATUS"}),
                                     StringList(env)}));
        return 100;
    });
    EXPECT_EQ(ChildExitCode(status), 42) << DescribeWaitStatus(status);
}

TEST_F(ProcessLib, ExitEndsTheProcessWithTheStatus)
{
    int status = RunInChild([&] {
        Call("exit", MkInt(5));
        return 100;
    });
    EXPECT_EQ(ChildExitCode(status), 5) << DescribeWaitStatus(status);
}

TEST_F(ProcessLib, ForkGivesZeroInTheChildAndItsPidInTheParent)
{
    fflush(nullptr);
    MLValue r = Call("fork", MLUnit);
    if (GetInt(r) == 0) _exit(9);
    int status;
    ASSERT_EQ(waitpid(pid_t(GetInt(r)), &status, 0), pid_t(GetInt(r)));
    EXPECT_EQ(ChildExitCode(status), 9);
}

TEST_F(ProcessLib, KillSendsTheSignal)
{
    pid_t pid = Spawn([] { pause(); });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Call("kill", MkTuple(msp_, {MkInt(pid), MkInt(SIGTERM)})), MLUnit);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ChildSignal(status), SIGTERM);
    EXPECT_TRUE(IsErrno(Raises("kill", MkTuple(msp_, {MkInt(getpid()), MkInt(9999)})), EINVAL, "<kill>"));
}

// Timers and signals change the process: these run in children, and call
// the functions directly, since a caught signal would be delivered to ML
// code on the way back from a call through the run loop.
TEST_F(ProcessLib, AlarmGivesBackTheRemainingTime)
{
    int status = RunInChild([&] {
        uint64_t before = GetWord(Direct("alarm", MkWord(msp_, 5 * NsPerSec + 700)));
        uint64_t left = GetWord(Direct("alarm", MkWord(msp_, 0)));
        if (before != 0) return 1;
        if (left != 5 * NsPerSec && left != 4 * NsPerSec) return 2;
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

// alarm counts seconds in an unsigned int: a longer time is cut to the
// longest alarm, never wrapped into a short one or, at 2^32 seconds, none.
TEST_F(ProcessLib, AlarmsBeyondTheLongestAreCutToIt)
{
    const uint64_t longest = UINT32_MAX;
    int status = RunInChild([&] {
        int failure = 1;
        for (uint64_t ns : {(longest + 1) * NsPerSec, (longest + 6) * NsPerSec, ~uint64_t(0)}) {
            Direct("alarm", MkWord(msp_, ns));
            uint64_t left = GetWord(Direct("alarm", MkWord(msp_, 0)));
            if (left < (longest - 1) * NsPerSec) return failure;
            failure++;
        }
        return 0;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

TEST_F(ProcessLib, SleepReturnsZeroOrTheTimeLeftWhenInterrupted)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(GetWord(Direct("sleep", MkWord(msp_, 1500000000))), 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));

    int status = RunInChild([&] {
        SetSignalState(msp_->vproc, SIGALRM, SigStateEnabled);
        alarm(1);
        uint64_t left = GetWord(Direct("sleep", MkWord(msp_, 1500000000)));
        return left > 200000000 && left < 800000000 ? 0 : 1;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

TEST_F(ProcessLib, PauseReturnsAfterACaughtSignal)
{
    int status = RunInChild([&] {
        SetSignalState(msp_->vproc, SIGALRM, SigStateEnabled);
        ualarm(200000, 0);
        return Direct("pause", MLUnit) == MLUnit ? 0 : 1;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

}  // namespace
