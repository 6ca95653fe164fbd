// "POSIX-Signal": signal numbers by their lower-case names.
#include <gtest/gtest.h>

#include <csignal>

#include "c-libraries.h"
#include "lib-test.h"
#include "ml-values.h"
#include "posix-signal/posix-signal.h"

namespace {

// Checks the library's one-row function table and how that row, osval, turns names into the
// platform's signal numbers. The fixture passes the library's name to LibTest, and the tests then
// reach the row by name through Call and Raises.
class SignalLib : public LibTest {
protected:
    SignalLib() : LibTest(POSIX_Signal_Library.name) {}
};

TEST_F(SignalLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_Signal_Library, {
        {"osval", _ml_P_Signal_osval},
    }));
}

TEST_F(SignalLib, OsvalGivesThePlatformsNumbers)
{
    const std::pair<const char*, int> known[] = {
        {"abrt", SIGABRT}, {"bus", SIGBUS}, {"kill", SIGKILL}, {"stop", SIGSTOP}, {"usr2", SIGUSR2},
    };
    for (auto [name, number] : known) EXPECT_EQ(GetInt(Call("osval", MkString(msp_, name))), number) << name;
    // The look-up is exact: capitals, a "sig" prefix and the empty string all raise, as do names
    // that sort before "abrt" or after "usr2".
    for (const char* name : {"USR2", "sigusr2", "winch", "a", "zzz", ""})
        EXPECT_TRUE(IsSysErr(Raises("osval", MkString(msp_, name)), "system constant not defined", "<osval>"))
            << name;
}

}  // namespace
