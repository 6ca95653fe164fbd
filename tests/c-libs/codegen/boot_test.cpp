// Generated code from a bin file booted by runtime: the demo world's unit
// gen, with the pickle of fib as its literal, compiles it with "generate",
// makes it a code object and a closure and runs it, printing the result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cfg-build.hpp"
#include "cfg-programs.hpp"
#include "run-process.h"
#include "scoped-temp-dir.h"

namespace {

const std::string RunTime = "7a1f0000000000000000000000000000";
const std::string Bind = "7a1f0000000000000000000000000001";
const std::string Gen = "7a1f0000000000000000000000000003";

std::string UnitCode(const std::string& name) { return std::string(TALVO_UNITS_DIR) + "/world_" + name + ".code"; }

void MkBin(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {TALVO_PYTHON, TALVO_MKBIN};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = RunProcess(TALVO_PYTHON, argv, dir);
    ASSERT_EQ(o.status, 0) << o.err;
}

TEST(CodeGenBoot, ABootedUnitRunsWhatGenerateMade)
{
    ScopedTempDir dir;
    talvo::cfgtest::writePickleFile(dir.path() + "/fib.pickle",
                                    *std::unique_ptr<CFG::comp_unit>(talvo::cfgtest::fibUnit()));
    MkBin(dir.path(), {"bin", "-o", "bind.bin", "--import", RunTime, "{0:{0:{1:*,2:*}}}", "--export", Bind,
                       "--literals", "string TALVO-RunT;string debug;string exportHeap;record 3", "--code",
                       UnitCode("bind"), "--tag", "bind"});
    MkBin(dir.path(), {"bin", "-o", "gen.bin", "--import", RunTime, "{0:{0:{2:*,1:*}}}", "--import", Bind, "{1:*}",
                       "--export", Gen, "--literals",
                       "string CodeGen;string generate;string TALVO-RunT;string mkCodeObj;string mkExec;"
                       "stringfile fib.pickle;string fib.sml;int 20;string fib 20 = ;string  (expected 6765)\n;"
                       "string no code generator\n;record 11",
                       "--code", UnitCode("gen"), "--tag", "gen"});
    MkBin(dir.path(), {"bootlist", "-o", "boot.lst", "#" + RunTime, "bind.bin", "gen.bin"});

    Outcome o = RunProcess(TALVO_RUNTIME_PATH, {"runtime", "@SMLboot=boot.lst"}, dir.path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("[Loading gen.bin]\n"), std::string::npos) << o.out;
    // "debug" writes to the standard error.
    EXPECT_EQ(o.err, "fib 20 = 6765 (expected 6765)\n");
}

}  // namespace
