#include "run-process.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

void SetDefaultSignals(posix_spawnattr_t& attr)
{
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

// Standard output goes through a pipe and standard error through a file in
// memory, so that neither can fill up while the other is read.  The file
// has no name, so a child that cannot write in the temporary directory (one
// that RunUnprivileged runs) can capture all the same, and none is left.
StartedProcess StartProcess(const std::string& path, const std::vector<std::string>& argv,
                            const std::string& cwd, bool defaultSignals)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    int outPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    StartedProcess p;
    p.out = outPipe[0];
    p.err = memfd_create("talvo-process-err", MFD_CLOEXEC);
    EXPECT_GE(p.err, 0) << "memfd_create: " << strerror(errno);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, p.err, 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (defaultSignals)
        SetDefaultSignals(attr);
    int rc = posix_spawn(&p.pid, path.c_str(), &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    EXPECT_EQ(rc, 0) << path;
    if (rc != 0)
        p.pid = -1;
    return p;
}

Outcome FinishProcess(StartedProcess& p)
{
    Outcome o;
    o.out = Drain(p.out);
    int ws = 0;
    bool waited = p.pid > 0 && waitpid(p.pid, &ws, 0) == p.pid;
    o.status = waited && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    o.signal = waited && WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    lseek(p.err, 0, SEEK_SET);
    o.err = Drain(p.err);
    p = StartedProcess();
    return o;
}

Outcome RunProcess(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd)
{
    StartedProcess p = StartProcess(path, argv, cwd);
    return FinishProcess(p);
}
