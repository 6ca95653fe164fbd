#include "run-process.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

std::string Drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, size_t(n));
    close(fd);
    return s;
}

}  // namespace

// Standard output goes through a pipe and standard error through an
// unlinked temporary file, so that neither can fill up while the other is
// read.
Outcome RunProcess(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    int outPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    std::string errName = testing::TempDir() + "talvo-process-err-XXXXXX";
    int errFd = mkstemp(errName.data());
    EXPECT_GE(errFd, 0);
    unlink(errName.c_str());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    EXPECT_EQ(rc, 0) << path;
    Outcome o;
    o.out = Drain(outPipe[0]);
    int ws = 0;
    if (rc == 0)
        waitpid(pid, &ws, 0);
    o.status = rc == 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    lseek(errFd, 0, SEEK_SET);
    o.err = Drain(errFd);
    return o;
}
