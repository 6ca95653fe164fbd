// A signal that ends imagebind while it writes a regular output leaves no
// temporary file and the earlier output as it was, and the wait status
// shows that signal; a signal that imagebind inherited as ignored stays
// ignored, and the output is written.  The signal is sent while imagebind
// is stopped with its temporary file in place, so it always comes between
// the temporary's creation and its rename.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run-imagebind.h"

namespace {

const char* const kOldOutput = "the output of an earlier run";

struct Signal {
    int number;
    const char* name;
};

void PrintTo(const Signal& s, std::ostream* os)
{
    *os << s.name;
}

std::string SignalName(const testing::TestParamInfo<Signal>& info)
{
    return info.param.name;
}

bool HasTemporary(const std::string& dir)
{
    for (const std::string& name : Entries(dir))
        if (name.rfind("imagebind-", 0) == 0)
            return true;
    return false;
}

// The state that p has reached, without reaping it: CLD_EXITED and the
// like, or 0 while it runs.
int StateOf(const StartedProcess& p, int which)
{
    siginfo_t si{};
    if (waitid(P_PID, p.pid, &si, which | WNOWAIT) != 0)
        return CLD_EXITED;
    return si.si_pid == p.pid ? si.si_code : 0;
}

// Stops p while its temporary file exists in dir; false when p got past
// the temporary first, or never made one.
bool StopWithTemporary(const StartedProcess& p, const std::string& dir)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!HasTemporary(dir)) {
        if (StateOf(p, WEXITED | WNOHANG) != 0 || std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(200);
    }
    kill(p.pid, SIGSTOP);
    if (StateOf(p, WSTOPPED | WEXITED) != CLD_STOPPED)
        return false;
    if (HasTemporary(dir))
        return true;
    kill(p.pid, SIGCONT);
    return false;
}

// Runs imagebind on a heap large enough to take a while, writing out as IR
// text over an earlier output, with every signal at its default action but
// ignored, and sends it sig while its temporary exists.
Outcome RunAndSignal(const std::string& dir, int sig, int ignored)
{
    std::vector<std::string> args{"-emit-llvm", "-o", "out", "h"};
    for (int attempt = 0;; ++attempt) {
        WriteFile(dir + "/out", kOldOutput);
        std::vector<std::string> sh{"-c",
                                    "trap '' " + std::to_string(ignored) + "; exec \"$0\" \"$@\"",
                                    TALVO_IMAGEBIND_PATH};
        sh.insert(sh.end(), args.begin(), args.end());
        StartedProcess p = ignored != 0 ? StartProgram("/bin/sh", sh, dir)
                                        : StartProgram(TALVO_IMAGEBIND_PATH, args, dir);
        bool stopped = StopWithTemporary(p, dir);
        if (stopped)
            kill(p.pid, sig);
        kill(p.pid, SIGCONT);
        Outcome o = FinishProcess(p);
        if (stopped || attempt == 4)
            return o;
    }
}

std::string DirWithHeap()
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", TestBytes(16 << 20, 5));
    return dir;
}

// Signals whose default action ends the process without a core file.
const Signal kEnding[] = {{SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGTERM, "TERM"},
                          {SIGALRM, "ALRM"}, {SIGPIPE, "PIPE"}, {SIGUSR1, "USR1"},
                          {SIGRTMIN, "RTMIN"}};

class EndingSignal : public testing::TestWithParam<Signal> {};

TEST_P(EndingSignal, LeavesNoTemporary)
{
    std::string dir = DirWithHeap();
    Outcome o = RunAndSignal(dir, GetParam().number, 0);
    EXPECT_EQ(o.signal, GetParam().number) << "status " << o.status << ", " << o.err;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
    EXPECT_EQ(ReadFile(dir + "/out"), kOldOutput);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(kEnding), SignalName);

// As under nohup, or a shell that ignores SIGPIPE for its children.
const Signal kIgnored[] = {{SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGPIPE, "PIPE"}};

class IgnoredSignal : public testing::TestWithParam<Signal> {};

TEST_P(IgnoredSignal, StaysIgnored)
{
    std::string dir = DirWithHeap();
    int sig = GetParam().number;
    Outcome o = RunAndSignal(dir, sig, sig);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
    EXPECT_EQ(ReadFile(dir + "/out").rfind("; ModuleID = 'heap-image'\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::ValuesIn(kIgnored), SignalName);

}  // namespace
