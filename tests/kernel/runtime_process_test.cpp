// runtime as a process: its start-up messages and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run-process.h"

namespace {

// Runs runtime with exactly the argument vector args (argv[0] included).
Outcome RunWithArgv(std::vector<std::string> args)
{
    return RunProcess(TALVO_RUNTIME_PATH, args);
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
        // A later valid occurrence does not undo an earlier malformed one.
        {{"@SMLalloc=abc", "@SMLalloc=1m"},
         "prog: Error -- bad argument for \"@SMLalloc\" option\n"
         "prog: Error -- argument for \"@SMLalloc\" option too small; using 128k\n"},
        {{"@SMLcmdname=", "@SMLcmdname=x"}, "prog: Error -- missing argument for \"cmdname\" option\n"},
        {{"@SMLdebug=/nonexistent-dir/debug.txt", "@SMLdebug=/dev/null"},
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

// The command name is no option, even one that begins "@SML": runtime
// goes on to the load path, which has no image to run.
TEST(RuntimeStartUp, CommandNameIsNoOption)
{
    for (const char* cmd : {"@SMLalloc=abc", "@SMLngens=", "@SMLboot=", "@SMLdebug=/nonexistent-dir/x"}) {
        Outcome o = RunWithArgv({cmd});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, std::string(cmd) + ": Fatal error -- missing in-memory heap image\n\n") << cmd;
    }
}

// A process may be started without even its name (Linux then passes one
// empty argument in its place).
TEST(RuntimeStartUp, EmptyArgumentVector)
{
    Outcome o = RunWithArgv({});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(": Fatal error -- missing in-memory heap image"), std::string::npos) << o.err;
}

}  // namespace
