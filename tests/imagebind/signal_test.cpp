// A signal that ends imagebind while it writes a regular output leaves no
// temporary file and the earlier output as it was, and the wait status
// shows that signal, also when more signals come while it removes the file;
// a signal that imagebind inherited as ignored stays ignored, and the
// output is written.
//
// Every signal is sent while imagebind is stopped inside its write window:
// its temporary file exists, so the rename is still to come, and it blocks
// no signal, so it is in none of the steps that run with signals blocked
// and a signal sent now is delivered before it runs on.  A run that ends
// without ever being stopped there fails the test; the image is large
// enough that writing it takes far longer than catching it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

// Whether the stopped process p blocks no signal, as its status in /proc
// shows ("SigBlk:" and the mask in hexadecimal).
bool BlocksNothing(const StartedProcess& p)
{
    std::ifstream status("/proc/" + std::to_string(p.pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16) == 0;
    return false;
}

// Stops p inside its write window (see the head of this file): true once
// p is stopped there, false when it ended first.  A stop in a step with
// signals blocked is given up and tried again.
bool StopInWindow(const StartedProcess& p, const std::string& dir)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (StateOf(p, WEXITED | WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        if (HasTemporary(dir)) {
            kill(p.pid, SIGSTOP);
            if (StateOf(p, WSTOPPED | WEXITED) != CLD_STOPPED)
                return false;
            if (HasTemporary(dir) && BlocksNothing(p))
                return true;
            kill(p.pid, SIGCONT);
        }
        usleep(200);
    }
    return false;
}

// What the signals sent into the write window came to.
struct SignalledRun {
    bool inWindow;  // imagebind was stopped there and the signals sent
    Outcome outcome;
};

// Runs imagebind on the large heap of dir, writing IR text over an earlier
// output, with every signal at its default action but `ignored`; sends it
// the signals in turn while it is stopped inside its write window, then,
// unless `again` is 0, sends it `again` over and over from the moment it
// goes on until it has ended.
SignalledRun RunAndSignal(const std::string& dir, const std::vector<int>& signals, int ignored,
                          int again = 0)
{
    std::vector<std::string> args{"-emit-llvm", "-o", "out", "h"};
    WriteFile(dir + "/out", kOldOutput);
    std::vector<std::string> sh{"-c", "trap '' " + std::to_string(ignored) + "; exec \"$0\" \"$@\"",
                                TALVO_IMAGEBIND_PATH};
    sh.insert(sh.end(), args.begin(), args.end());
    StartedProcess p = ignored != 0 ? StartProgram("/bin/sh", sh, dir)
                                    : StartProgram(TALVO_IMAGEBIND_PATH, args, dir);
    bool inWindow = StopInWindow(p, dir);
    if (inWindow)
        for (int sig : signals)
            kill(p.pid, sig);
    kill(p.pid, SIGCONT);
    if (inWindow && again != 0)
        while (StateOf(p, WEXITED | WNOHANG) == 0)
            kill(p.pid, again);
    return {inWindow, FinishProcess(p)};
}

// A heap whose IR text takes a second or more to write, which is most of
// imagebind's run.
std::string DirWithHeap()
{
    std::string dir = ScratchDir();
    WriteFile(dir + "/h", TestBytes(16 << 20, 5));
    return dir;
}

const char* const kMissedWindow = "imagebind ended before it was stopped inside its write window";

void ExpectOldOutputAlone(const std::string& dir)
{
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
    EXPECT_EQ(ReadFile(dir + "/out"), kOldOutput);
}

// Signals whose default action ends the process without a core file.
const Signal kEnding[] = {{SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGTERM, "TERM"},
                          {SIGALRM, "ALRM"}, {SIGPIPE, "PIPE"}, {SIGUSR1, "USR1"},
                          {SIGRTMIN, "RTMIN"}};

class EndingSignal : public testing::TestWithParam<Signal> {};

TEST_P(EndingSignal, LeavesNoTemporary)
{
    std::string dir = DirWithHeap();
    SignalledRun run = RunAndSignal(dir, {GetParam().number}, 0);
    ASSERT_TRUE(run.inWindow) << kMissedWindow << ": " << run.outcome.err;
    EXPECT_EQ(run.outcome.signal, GetParam().number)
        << "status " << run.outcome.status << ", " << run.outcome.err;
    ExpectOldOutputAlone(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(kEnding), SignalName);

// Two signals at once: the same one twice, as `timeout` sends it, or two
// different ones.  Both are pending when imagebind goes on, and copies of
// the second keep coming while the first is taken and its handler runs.
// Linux delivers the lowest-numbered pending signal first (a standard one
// before a real-time one), which ends the process; a real-time signal sent
// twice is queued twice, so its second copy is due before the handler of
// the first has run.
struct SignalPair {
    Signal first, second;
};

void PrintTo(const SignalPair& s, std::ostream* os)
{
    *os << s.first.name << " then " << s.second.name;
}

std::string PairName(const testing::TestParamInfo<SignalPair>& info)
{
    return std::string(info.param.first.name) + "_" + info.param.second.name;
}

const SignalPair kPairs[] = {
    {{SIGALRM, "ALRM"}, {SIGALRM, "ALRM"}},   {{SIGTERM, "TERM"}, {SIGTERM, "TERM"}},
    {{SIGINT, "INT"}, {SIGINT, "INT"}},       {{SIGRTMIN, "RTMIN"}, {SIGRTMIN, "RTMIN"}},
    {{SIGTERM, "TERM"}, {SIGINT, "INT"}},     {{SIGHUP, "HUP"}, {SIGALRM, "ALRM"}},
    {{SIGRTMIN, "RTMIN"}, {SIGTERM, "TERM"}},
};

class TwoSignals : public testing::TestWithParam<SignalPair> {};

TEST_P(TwoSignals, TheFirstEndsItAndLeavesNoTemporary)
{
    std::string dir = DirWithHeap();
    int first = GetParam().first.number, second = GetParam().second.number;
    SignalledRun run = RunAndSignal(dir, {first, second}, 0, second);
    ASSERT_TRUE(run.inWindow) << kMissedWindow << ": " << run.outcome.err;
    EXPECT_EQ(run.outcome.signal, std::min(first, second))
        << "status " << run.outcome.status << ", " << run.outcome.err;
    ExpectOldOutputAlone(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, TwoSignals, testing::ValuesIn(kPairs), PairName);

// As under nohup, or a shell that ignores SIGPIPE for its children.
const Signal kIgnored[] = {{SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGPIPE, "PIPE"}};

class IgnoredSignal : public testing::TestWithParam<Signal> {};

TEST_P(IgnoredSignal, StaysIgnored)
{
    std::string dir = DirWithHeap();
    int sig = GetParam().number;
    SignalledRun run = RunAndSignal(dir, {sig}, sig);
    ASSERT_TRUE(run.inWindow) << kMissedWindow << ": " << run.outcome.err;
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"h", "out"}));
    EXPECT_EQ(ReadFile(dir + "/out").rfind("; ModuleID = 'heap-image'\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::ValuesIn(kIgnored), SignalName);

}  // namespace
