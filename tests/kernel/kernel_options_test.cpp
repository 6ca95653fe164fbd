// The kernel's option scan, in-process, for the effects that runtime does
// not show on its own (the ML arguments and the settings).  The messages and
// exit statuses are tested on the program itself (runtime_process_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "kernel-options.h"
#include "runtime-globals.h"

namespace {

class KernelOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        isBoot = 0;
        BootFrom = nullptr;
        LoadImage = nullptr;
        SilentLoad = 1;
        DumpObjectStrings = 0;
        GCMessages = 0;
        DebugF = stderr;
    }
    void TearDown() override
    {
        MLCmdName = "runtime";
        DebugF = stderr;
    }

    // Runs the scan over {args}.  The strings of every scan stay alive: the
    // globals point into them, also those that a later scan leaves alone.
    bool Scan(std::vector<std::string> args)
    {
        std::vector<std::string>& storage = storage_.emplace_back(std::move(args));
        argv_.clear();
        for (std::string& s : storage)
            argv_.push_back(s.data());
        argv_.push_back(nullptr);
        free(CmdLineArgs);  // the scan makes a new one each time
        return ParseKernelOptions(int(storage.size()), argv_.data());
    }

    std::vector<std::string> MLArgs() const
    {
        std::vector<std::string> out;
        for (char** p = CmdLineArgs; *p != nullptr; p++)
            out.push_back(*p);
        return out;
    }

    std::list<std::vector<std::string>> storage_;
    std::vector<char*> argv_;
};

TEST_F(KernelOptions, RuntimeOptionsNeverReachML)
{
    EXPECT_FALSE(Scan({"prog", "a", "@SMLquiet", "b"}));
    EXPECT_EQ(MLArgs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(MLCmdName, "prog");
    EXPECT_EQ(RawArgs, argv_.data());

    EXPECT_FALSE(Scan({"prog", "@SMLfoo=1", "@SMLalloc=1m", "@SMLngens=3", "x", "@SML"}));
    EXPECT_EQ(MLArgs(), (std::vector<std::string>{"x"}));

    EXPECT_FALSE(Scan({"prog"}));
    EXPECT_TRUE(MLArgs().empty());
}

TEST_F(KernelOptions, OptionsSetTheirGlobals)
{
    EXPECT_FALSE(Scan({"prog", "@SMLload=img", "@SMLobjects", "@SMLverbose", "@SMLgcmessages"}));
    EXPECT_EQ(isBoot, 0);
    EXPECT_STREQ(LoadImage, "img");
    EXPECT_EQ(DumpObjectStrings, 1);
    EXPECT_EQ(SilentLoad, 0);
    EXPECT_EQ(GCMessages, 1);

    // A later occurrence overrides an earlier one; "boot" and "load" coexist.
    EXPECT_FALSE(Scan({"prog", "@SMLverbose", "@SMLquiet", "@SMLboot=a.lst", "@SMLboot=b.lst",
                       "@SMLcmdname=one", "@SMLcmdname=two"}));
    EXPECT_EQ(SilentLoad, 1);
    EXPECT_EQ(isBoot, 1);
    EXPECT_STREQ(BootFrom, "b.lst");
    EXPECT_STREQ(LoadImage, "img");
    EXPECT_STREQ(MLCmdName, "two");
}

TEST_F(KernelOptions, ErrorsAreCountedAndTheScanGoesOn)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Scan({"prog", "@SMLboot", "a", "@SMLload=", "b", "@SMLgcmessages"}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "prog: Error -- missing argument for \"boot\" option\n"
              "prog: Error -- missing argument for \"load\" option\n");
    EXPECT_EQ(MLArgs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GCMessages, 1);
    EXPECT_EQ(isBoot, 0);
}

TEST_F(KernelOptions, DebugOpensItsFile)
{
    std::string path = testing::TempDir() + "kernel-options-debug.txt";
    EXPECT_FALSE(Scan({"prog", "@SMLdebug=" + path}));
    ASSERT_NE(DebugF, stderr);
    fputs("traced", DebugF);
    fclose(DebugF);
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "traced");
    fclose(f);
    remove(path.c_str());
}

}  // namespace
