// The scratch listener seen from outside: the probe program (scratch-probe)
// runs as a program of its own, on one of its tests, with a temporary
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

// Runs the probe's test Probe.<test> in tmp, as a test program that no test
// started: the mark of a nested one is taken from its environment.
Outcome RunProbe(const std::string& tmp, const std::string& test)
{
    return RunProcess("/usr/bin/env", {"env", "-u", "TALVO_TEST_SCRATCH", "TMPDIR=" + tmp,
                                       "TEST_TMPDIR=" + tmp, TALVO_SCRATCH_PROBE,
                                       "--gtest_filter=Probe." + test});
}

TEST(Scratch, PassingTestLeavesNothing)
{
    for (const char* test : {"Passes", "DeathTestChildWrites", "StartsInAnEmptyDirectoryOfItsOwn"}) {
        SCOPED_TRACE(test);
        std::string tmp = MakeScratchDir("run");
        Outcome o = RunProbe(tmp, test);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
    }
}

// The failed test's directory is kept with what it wrote, in the program's
// own, and named just before the test's result.
TEST(Scratch, FailingTestKeepsItsDirectoryAndNamesIt)
{
    std::string tmp = MakeScratchDir("run");
    Outcome o = RunProbe(tmp, "Fails");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    const std::string kept = "[  SCRATCH ] Probe.Fails kept ";
    size_t at = o.out.find(kept);
    ASSERT_NE(at, std::string::npos) << o.out;
    size_t from = at + kept.size();
    size_t end = o.out.find('\n', from);
    std::string dir = o.out.substr(from, end - from);
    EXPECT_EQ(o.out.find("[  FAILED  ] Probe.Fails"), end + 1) << o.out;
    EXPECT_EQ(dir.rfind(tmp + "/talvo-", 0), 0u) << dir;
    EXPECT_TRUE(std::filesystem::exists(dir + "/left")) << dir;
    EXPECT_NE(o.out.find("[  SCRATCH ] kept " + std::filesystem::path(dir).parent_path().string() + "\n"),
              std::string::npos)
        << o.out;
}

}  // namespace
