// The scratch listener seen from outside: the probe program (scratch-probe)
// runs as a program of its own, on some of its tests, with a temporary
// directory made for the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run-process.h"
#include "test-scratch.h"

namespace {

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().string());
    return names;
}

// Runs the probe's tests that the gtest filter `tests` names with the
// temporary directory tmp, with the options given, in the working
// directory cwd (the current one when empty), as a test program that no
// test started: the mark of a nested one is taken from its environment.
Outcome RunProbe(const std::string& tmp, const std::string& tests, std::vector<std::string> options = {},
                 const std::string& cwd = "")
{
    std::vector<std::string> argv{"env", "-u", "TALVO_TEST_SCRATCH", "TMPDIR=" + tmp, "TEST_TMPDIR=" + tmp,
                                  TALVO_SCRATCH_PROBE, "--gtest_filter=" + tests};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunProcess("/usr/bin/env", argv, cwd);
}

// The directory that the line "[  SCRATCH ] <what> kept DIR" names, or "".
std::string Kept(const Outcome& o, const std::string& what)
{
    const std::string line = "[  SCRATCH ] " + what + "kept ";
    size_t at = o.out.find(line);
    if (at == std::string::npos)
        return "";
    size_t from = at + line.size();
    return o.out.substr(from, o.out.find('\n', from) - from);
}

TEST(Scratch, PassingTestLeavesNothing)
{
    for (const char* test : {"Passes", "DeathTestChildWrites", "StartsInAnEmptyDirectoryOfItsOwn"}) {
        SCOPED_TRACE(test);
        std::string tmp = MakeScratchDir("run");
        Outcome o = RunProbe(tmp, std::string("Probe.") + test);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
    }
}

// The failed test's directory is kept with what it wrote, in the program's
// own, and named just before the test's result; the passing test's goes.
TEST(Scratch, FailingTestKeepsItsDirectoryAndNamesIt)
{
    std::string tmp = MakeScratchDir("run");
    Outcome o = RunProbe(tmp, "Probe.Passes:Probe.Fails");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    std::string dir = Kept(o, "Probe.Fails ");
    ASSERT_NE(dir, "") << o.out;
    EXPECT_EQ(o.out.find("[  FAILED  ] Probe.Fails"), o.out.find(dir + "\n") + dir.size() + 1) << o.out;
    EXPECT_EQ(dir.rfind(tmp + "/talvo-", 0), 0u) << dir;
    std::string program = std::filesystem::path(dir).parent_path().string();
    EXPECT_EQ(Kept(o, ""), program) << o.out;
    EXPECT_EQ(Entries(tmp), (std::vector<std::string>{program, dir, dir + "/left"}));
}

// A test that fails in one iteration of --gtest_repeat and passes in the
// next keeps the directory of the failed run, which the program's result,
// the last iteration's, does not show.
TEST(Scratch, RepeatKeepsTheDirectoryOfAFailedIteration)
{
    std::string tmp = MakeScratchDir("run");
    Outcome o = RunProbe(tmp, "Probe.FailsOnce", {"--gtest_repeat=2"});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    std::string dir = Kept(o, "Probe.FailsOnce ");
    ASSERT_NE(dir, "") << o.out;
    std::string program = std::filesystem::path(dir).parent_path().string();
    EXPECT_EQ(Kept(o, ""), program) << o.out;
    EXPECT_EQ(Entries(tmp), (std::vector<std::string>{program, dir, dir + "/left"}));
}

// A relative TMPDIR: the directories are named absolutely, in the folder it
// names from the program's working directory.
TEST(Scratch, RelativeTemporaryDirectoryIsMadeAbsolute)
{
    std::string tmp = MakeScratchDir("run");
    std::filesystem::create_directory(tmp + "/rel");
    Outcome o = RunProbe("rel", "Probe.Fails", {}, tmp);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_EQ(Kept(o, "Probe.Fails ").rfind(tmp + "/rel/talvo-", 0), 0u) << o.out;
}

}  // namespace
