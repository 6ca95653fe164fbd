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

// The program's directory, by the name that the kernel resolves it to, for
// a TMPDIR that is relative, a link, or spelled through one ("LINK/..",
// which the kernel resolves from LINK's target, not from the folder that
// holds LINK).  A passing test leaves nothing; a failing one keeps its
// directory, which exists where the test wrote, and names it.
TEST(Scratch, TemporaryDirectoryIsNamedAsTheKernelResolvesIt)
{
    namespace fs = std::filesystem;
    std::string tmp = MakeScratchDir("run");
    fs::create_directories(tmp + "/a/b");
    fs::create_directory_symlink("a/b", tmp + "/link");
    fs::create_directory_symlink("a/b", tmp + "/down");
    struct Case {
        const char* what;
        std::string tmpdir;  // TMPDIR, from the working directory tmp
        std::string where;   // the directory it names
    };
    const Case cases[] = {
        {"relative", "a", tmp + "/a"},
        {"a link", tmp + "/link", tmp + "/a/b"},
        {"LINK/..", tmp + "/down/..", tmp + "/a"},
        {"relative LINK/..", "down/..", tmp + "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = fs::canonical(c.where).string() + "/talvo-";
        auto programDirs = [&] {
            std::vector<std::string> dirs;
            for (const auto& e : fs::directory_iterator(c.where))
                if (e.path().filename().string().rfind("talvo-", 0) == 0)
                    dirs.push_back(e.path().string());
            return dirs;
        };
        Outcome o = RunProbe(c.tmpdir, "Probe.Passes", {}, tmp);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(programDirs(), std::vector<std::string>{});

        o = RunProbe(c.tmpdir, "Probe.Fails", {}, tmp);
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        std::string dir = Kept(o, "Probe.Fails ");
        EXPECT_EQ(dir.rfind(prefix, 0), 0u) << o.out;
        EXPECT_TRUE(fs::exists(dir + "/left")) << dir;
        std::string program = fs::path(dir).parent_path().string();
        EXPECT_EQ(Kept(o, ""), program) << o.out;
        EXPECT_EQ(programDirs().size(), 1u);
        for (const std::string& d : programDirs())
            fs::remove_all(d);
    }
}

// A TMPDIR that names no directory: no test runs, so none writes where its
// files would fall, and the program fails saying why.
TEST(Scratch, NoTestRunsWithoutADirectory)
{
    std::string tmp = MakeScratchDir("run");
    Outcome o = RunProbe("missing", "Probe.Passes", {}, tmp);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("[  SCRATCH ] no test runs without a temporary directory: cannot make "
                         "missing/talvo-XXXXXX: No such file or directory"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("[ RUN      ]"), std::string::npos) << o.out;
    EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
}

}  // namespace
