// With core dumps on, the processes that a test expects to crash leave no
// core where they crash: a child of RunInChild, and a death test's child
// in a program that links death-test-style.cpp, as this one does.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fork-child.h"
#include "test-scratch.h"

namespace {

// Whether a crash would write its core into the crashing process's working
// directory: the kernel's pattern is a plain name, no pipe and no folder.
bool CoresLandInTheWorkingDirectory()
{
    std::ifstream in("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(in, pattern);
    return !pattern.empty() && pattern[0] != '|' && pattern.find('/') == std::string::npos;
}

// The entries of dir whose names begin with "core".
std::vector<std::string> Cores(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("core", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

// Core dumps on for the test, as `ulimit -c unlimited` turns them on (the
// soft limit raised to the hard one), and as they were afterwards.
class CoresOn : public testing::Test {
protected:
    void SetUp() override
    {
        if (!CoresLandInTheWorkingDirectory())
            GTEST_SKIP() << "core files do not go to the working directory here (core_pattern)";
        ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved_), 0);
        // The sanitizers' runtime turns dumps off for good (hard limit 0).
        if (saved_.rlim_max != RLIM_INFINITY)
            GTEST_SKIP() << "core dumps cannot be turned on here";
        struct rlimit on = {saved_.rlim_max, saved_.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_CORE, &on), 0);
        raised_ = true;
    }
    void TearDown() override
    {
        if (raised_)
            setrlimit(RLIMIT_CORE, &saved_);
    }

    struct rlimit saved_ = {};
    bool raised_ = false;
};

TEST_F(CoresOn, ForkedChildThatAbortsLeavesNoCore)
{
    const std::string dir = MakeScratchDir("cwd");
    int status = RunInChild([&] {
        if (chdir(dir.c_str()) != 0)
            return 99;
        abort();
    });
    EXPECT_EQ(ChildSignal(status), SIGABRT) << DescribeWaitStatus(status);
    EXPECT_EQ(Cores(dir), std::vector<std::string>{});
}

TEST_F(CoresOn, DeathTestChildThatAbortsLeavesNoCore)
{
    const std::string dir = MakeScratchDir("cwd");
    EXPECT_DEATH(
        {
            if (chdir(dir.c_str()) == 0)
                abort();
        },
        "");
    EXPECT_EQ(Cores(dir), std::vector<std::string>{});
}

}  // namespace
