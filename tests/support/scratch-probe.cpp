// A test program that the scratch tests run as a program of its own: each
// test leaves a file "left" in its temporary directory, and passes or fails
// as its name says.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

void Leave()
{
    std::ofstream(testing::TempDir() + "left") << "x";
}

TEST(Probe, Passes)
{
    Leave();
}

TEST(Probe, Fails)
{
    Leave();
    ADD_FAILURE() << "fails, as this probe must";
}

// Fails the first time it runs in the program, and passes when it runs
// again (--gtest_repeat).
TEST(Probe, FailsOnce)
{
    static bool ranBefore = false;
    Leave();
    if (!ranBefore) {
        ranBefore = true;
        ADD_FAILURE() << "fails the first time, as this probe must";
    }
}

// The child runs the test again in a new process (death-test-style.cpp);
// its files are the test's.
TEST(Probe, DeathTestChildWrites)
{
    EXPECT_EXIT(
        {
            Leave();
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(testing::TempDir() + "left"));
}

// The test's directory is empty when it starts, named by both variables.
TEST(Probe, StartsInAnEmptyDirectoryOfItsOwn)
{
    const char* tmpdir = std::getenv("TMPDIR");
    ASSERT_NE(tmpdir, nullptr);
    EXPECT_EQ(testing::TempDir(), std::string(tmpdir) + "/");
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    Leave();
}

}  // namespace
