// The command line as ML code sees it: argv, rawArgv, cmdName, shiftArgv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfun-test.h"
#include "ml-values.h"
#include "runtime-globals.h"
#include "talvo-runtime/talvo-runt.h"

namespace {

using Strings = std::vector<std::string>;

// Copies the strings out of the ML heap in list order; an empty list gives an empty vector.
Strings ReadStrings(MLValue list)
{
    Strings out;
    for (MLValue s : GetList(list))
        out.push_back(GetString(s));
    return out;
}

// The globals as main leaves them for "prog @SMLdebug=x a @SMLalloc=1M b c".
class CommandLine : public CFunTest {
protected:
    void SetUp() override
    {
        // The globals are about to point into this fixture, so TearDown must restore them before
        // the fixture is destroyed.
        savedRaw_ = RawArgs;
        savedArgs_ = CmdLineArgs;
        savedName_ = MLCmdName;
        RawArgs = raw_;
        CmdLineArgs = args_;
        MLCmdName = "prog";
    }
    void TearDown() override
    {
        RawArgs = savedRaw_;
        CmdLineArgs = savedArgs_;
        MLCmdName = savedName_;
    }
    Strings Argv() { return ReadStrings(_ml_Proc_argv(msp_, MLUnit)); }

    // The null pointer ends the array, as in main's argv, and is not an argument: rawArgv has six
    // elements.
    char* raw_[7] = {const_cast<char*>("prog"), const_cast<char*>("@SMLdebug=x"), const_cast<char*>("a"),
                     const_cast<char*>("@SMLalloc=1M"), const_cast<char*>("b"), const_cast<char*>("c"),
                     nullptr};
    // Shares its strings with raw_ and leaves out the program name and the two @SML options. Its
    // initializer reads raw_, so it must be declared after it.
    char* args_[4] = {raw_[2], raw_[4], raw_[5], nullptr};
    char** savedRaw_;
    char** savedArgs_;
    const char* savedName_;
};

TEST_F(CommandLine, ArgvIsTheMLArguments)
{
    EXPECT_EQ(Argv(), (Strings{"a", "b", "c"}));
    EXPECT_EQ(ReadStrings(_ml_Proc_raw_argv(msp_, MLUnit)),
              (Strings{"prog", "@SMLdebug=x", "a", "@SMLalloc=1M", "b", "c"}));
    EXPECT_EQ(GetString(_ml_Proc_cmd_name(msp_, MLUnit)), "prog");
}

TEST_F(CommandLine, ShiftArgvDropsOneArgumentUntilNoneIsLeft)
{
    // The last row shifts a list that is already empty: the call still returns unit and the list
    // stays empty.
    const Strings after[] = {{"b", "c"}, {"c"}, {}, {}};
    for (const Strings& expected : after) {
        EXPECT_EQ(_ml_Proc_shift_argv(msp_, MLUnit), MLUnit);
        EXPECT_EQ(Argv(), expected);
    }
    // rawArgv does not change.
    EXPECT_EQ(ReadStrings(_ml_Proc_raw_argv(msp_, MLUnit)).size(), 6u);
}

}  // namespace
