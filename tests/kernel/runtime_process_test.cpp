// runtime as a process: its start-up messages and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status;     // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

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

// Runs runtime with exactly the argument vector args (argv[0] included).
// The outputs are small, so reading them one after the other cannot deadlock.
Outcome RunWithArgv(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    posix_spawn_file_actions_addclose(&fa, errPipe[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, TALVO_RUNTIME_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    EXPECT_EQ(rc, 0);
    Outcome o;
    o.out = Drain(outPipe[0]);
    o.err = Drain(errPipe[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return o;
}

// Runs runtime with argv[0] = "prog" and the given arguments.
Outcome RunRuntime(std::vector<std::string> args)
{
    args.insert(args.begin(), "prog");
    return RunWithArgv(std::move(args));
}

const std::string MissingBoot = "prog: Error -- missing argument for \"boot\" option\n";

struct ErrorCase {
    std::vector<std::string> args;
    std::string err;
};

TEST(RuntimeStartUp, OptionErrorsEndWithStatusOneAfterEveryArgument)
{
    const ErrorCase cases[] = {
        {{"@SMLboot"}, MissingBoot},
        {{"@SMLboot="}, MissingBoot},
        // Every argument is examined: both errors are reported.
        {{"@SMLboot=", "a", "@SMLload="},
         MissingBoot + "prog: Error -- missing argument for \"load\" option\n"},
        {{"@SMLcmdname="}, "prog: Error -- missing argument for \"cmdname\" option\n"},
        {{"@SMLdebug"}, "prog: Error -- missing argument for \"debug\" option\n"},
        // Messages after "cmdname" use the new name.
        {{"@SMLcmdname=x", "@SMLboot="}, "x: Error -- missing argument for \"boot\" option\n"},
        {{"@SMLdebug=/nonexistent-dir/debug.txt"},
         "prog: Error -- unable to open debug output file \"/nonexistent-dir/debug.txt\"\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome o = RunRuntime(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }
}

TEST(RuntimeStartUp, HeapAndKernelOptionErrorsAreAllReported)
{
    Outcome o = RunRuntime({"@SMLalloc=", "@SMLboot="});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "prog: Error -- missing argument for \"alloc\" option\n" + MissingBoot);
}

// Without an image to run, the load path stops with a fatal error instead
// of ending successfully.
TEST(RuntimeStartUp, BootAndLoadPathsNeverSucceedSilently)
{
    const std::vector<std::string> cases[] = {
        {},
        {"@SMLload=some.img"},
    };
    for (const std::vector<std::string>& args : cases) {
        Outcome o = RunRuntime(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.rfind("prog: Fatal error -- ", 0), 0u) << o.err;
    }
}

// Booting wins over loading; a boot list that cannot be opened is a failure.
TEST(RuntimeStartUp, BootWinsOverLoad)
{
    Outcome o = RunRuntime({"@SMLboot=x.lst", "@SMLload=y"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "prog: Error -- unable to open \"x.lst\"\n");
}

TEST(RuntimeStartUp, UnknownAndOverlongOptionsAreDroppedSilently)
{
    const std::string longName(200, 'q');
    for (const std::string& arg : {std::string("@SMLfoo=1"), "@SML" + longName + "=boot",
                                   "@SML" + longName, std::string("@SML")}) {
        Outcome o = RunRuntime({arg, "plain"});
        EXPECT_EQ(o.status, 1);  // the load path's fatal error, nothing about the option
        EXPECT_EQ(o.err.find("Error --"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("foo"), std::string::npos) << o.err;
    }
}

}  // namespace

namespace {

// A process may be started without even its name (Linux then passes one
// empty argument in its place).
TEST(RuntimeStartUp, EmptyArgumentVector)
{
    Outcome o = RunWithArgv({});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(": Fatal error -- missing in-memory heap image"), std::string::npos) << o.err;
}

}  // namespace
