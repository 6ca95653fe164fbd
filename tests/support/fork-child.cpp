#include "fork-child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "no-core-dump.h"

namespace {

// noexcept: an exception out of body aborts the child (with its message)
// instead of unwinding into the test runner, which would go on with the
// remaining tests in the child.  The child reports through its wait
// status, a crash included, and leaves no core.
[[noreturn]] void RunBody(const std::function<int()>& body) noexcept
{
    DumpNoCore();
    _exit(body());
}

}  // namespace

int RunInChild(const std::function<int()>& body)
{
    // Output still buffered would otherwise be written by both processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "RunInChild: fork");
    if (pid == 0)
        RunBody(body);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "RunInChild: waitpid");
    return status;
}

int ChildExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int ChildSignal(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

std::string DescribeWaitStatus(int status)
{
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}
