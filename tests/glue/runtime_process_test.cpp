// The run loop in the runtime program: runtime resumes a saved heap image
// whose ML code raises, overflows or allocates through a request, and ends
// as the run loop decides.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "run-process.h"

namespace {

// Writes the image of the given kind, runs runtime on it and removes it.
// Both programs run with an argument vector, so the path may hold any
// character.
Outcome RunImage(const std::string& kind)
{
    std::string img = testing::TempDir() + kind + ".amd64-darwin";
    Outcome made = RunProcess(TALVO_MAKE_GLUE_IMAGE_PATH, {TALVO_MAKE_GLUE_IMAGE_PATH, kind, img});
    EXPECT_EQ(made.status, 0) << made.err;
    Outcome o = RunProcess(TALVO_RUNTIME_PATH, {TALVO_RUNTIME_PATH, "@SMLload=" + img});
    unlink(img.c_str());
    return o;
}

TEST(RunLoopProcess, UncaughtExceptionIsReportedWithStatusOne)
{
    Outcome o = RunImage("raise");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(": Fatal error -- Uncaught exception Fail with \"boom\" raised at <file saved.sml>\n\n"),
              std::string::npos)
        << o.err;
}

TEST(RunLoopProcess, OverflowNamesTheCodeObject)
{
    Outcome o = RunImage("overflow");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("RunML: raise Overflow request: pc = 0x", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("Uncaught exception Overflow with 0\n raised at <file e2e.sml>\n\n"), std::string::npos)
        << o.err;
}

// The resumed code checks the length of the string it was given and says
// so on the debug stream.
TEST(RunLoopProcess, RequestsServedUntilTheProgramReturns)
{
    Outcome o = RunImage("alloc");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "served: a string of 5000 characters\n");
}

}  // namespace
