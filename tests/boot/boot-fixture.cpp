#include "boot-fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// Standard error goes through a file, so that neither pipe can fill up
// while the other is read.
Outcome RunProcess(const std::string& path, const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int outPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    char errName[] = "/tmp/boot-test-err-XXXXXX";
    int errFd = mkstemp(errName);
    EXPECT_GE(errFd, 0);
    unlink(errName);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    EXPECT_EQ(rc, 0) << path;
    Outcome o;
    o.out = Drain(outPipe[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    lseek(errFd, 0, SEEK_SET);
    o.err = Drain(errFd);
    return o;
}

const std::string RunTimePid = "0123456789abcdef0123456789abcdef";

std::string Pid(int n)
{
    char buf[33];
    snprintf(buf, sizeof buf, "c0ffee00c0ffee00c0ffee00c0ff%04x", n);
    return buf;
}

std::string Fatal(const std::string& msg) { return "prog: Fatal error -- " + msg; }

void BootTest::SetUp()
{
    char tmpl[] = "/tmp/boot-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
}

void BootTest::TearDown() { std::filesystem::remove_all(dir_); }

void BootTest::WriteFile(const std::string& name, const std::string& content) const
{
    std::ofstream(Path(name), std::ios::binary) << content;
}

std::string BootTest::UnitCode(const std::string& name)
{
    return std::string(TALVO_UNITS_DIR) + "/boot_unit_" + name + ".code";
}

std::string BootTest::Tool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {TALVO_PYTHON, TALVO_MKBIN};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = RunProcess(TALVO_PYTHON, argv, dir_);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
}

void BootTest::MkBin(const std::string& name, const std::vector<std::string>& options) const
{
    std::vector<std::string> args = {"bin", "-o", name};
    args.insert(args.end(), options.begin(), options.end());
    Tool(args);
}

void BootTest::ValueUnit(const std::string& name, const std::string& pid, const std::string& literals) const
{
    MkBin(name, {"--export", pid, "--literals", literals});
}

void BootTest::RaiseUnit(const std::string& name, const std::vector<std::string>& imports, int a, int b) const
{
    std::vector<std::string> options = {
        "--code", UnitCode("raise"), "--tag", name, "--literals",
        "int " + std::to_string(a) + "; int " + std::to_string(b) + "; record 2"};
    options.insert(options.end(), imports.begin(), imports.end());
    MkBin(name, options);
}

void BootTest::BootList(const std::string& name, const std::vector<std::string>& entries) const
{
    std::string text;
    for (const std::string& e : entries)
        text += e + "\n";
    WriteFile(name, text);
}

Outcome BootTest::Boot(const std::string& list, const std::vector<std::string>& options) const
{
    std::vector<std::string> args = {"prog", "@SMLboot=" + list};
    args.insert(args.end(), options.begin(), options.end());
    return RunProcess(TALVO_RUNTIME_PATH, args, dir_);
}

Outcome BootTest::BootEntries(const std::vector<std::string>& entries) const
{
    BootList("boot.lst", entries);
    return Boot();
}
