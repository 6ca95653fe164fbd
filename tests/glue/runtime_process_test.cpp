// The run loop in the runtime program: runtime resumes a saved heap image
// whose ML code raises, overflows or allocates through a request, and ends
// as the run loop decides.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TempPath(const std::string& what)
{
    return testing::TempDir() + "talvo-glue-" + std::to_string(getpid()) + "-" + what;
}

// Writes the image of the given kind, runs runtime on it and removes it.
// The paths are plain, free of quotes and spaces.
Outcome RunImage(const std::string& kind)
{
    std::string img = TempPath(kind + ".amd64-darwin");
    std::string err = TempPath(kind + ".err");
    std::string make = std::string(TALVO_MAKE_GLUE_IMAGE_PATH) + " " + kind + " " + img;
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    std::string run = std::string(TALVO_RUNTIME_PATH) + " @SMLload=" + img + " >/dev/null 2>" + err;
    int ws = std::system(run.c_str());
    Outcome o{WIFEXITED(ws) ? WEXITSTATUS(ws) : -1, Slurp(err)};
    unlink(img.c_str());
    unlink(err.c_str());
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
