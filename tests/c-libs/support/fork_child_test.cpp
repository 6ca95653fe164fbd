// What a child run by RunInChild reports back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "fork-child.h"

namespace {

TEST(RunInChild, ReportsHowTheChildEnded)
{
    struct Case {
        const char* what;
        std::function<int()> body;
        int exitCode;
        int signal;
        const char* described;
    };
    const Case cases[] = {
        {"returns 3", [] { return 3; }, 3, 0, "exited with 3"},
        {"is killed", [] { kill(getpid(), SIGKILL); return 0; }, -1, SIGKILL, "killed by signal 9 (Killed)"},
        // The exception must not unwind into the test runner of the child.
        {"throws", []() -> int { throw std::runtime_error("from the child"); }, -1, SIGABRT, "killed by signal 6 (Aborted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = RunInChild(c.body);
        EXPECT_EQ(ChildExitCode(status), c.exitCode);
        EXPECT_EQ(ChildSignal(status), c.signal);
        EXPECT_EQ(DescribeWaitStatus(status), c.described);
    }
}

}  // namespace
