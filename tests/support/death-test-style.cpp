// How death tests run in the programs that link this object.  A death test
// re-runs the test binary for the one test instead of forking the process
// as it is: the child then inherits none of the state that earlier tests
// left (registered C symbols, allocations that the sanitizer build's leak
// checker would report at the child's exit).  The child, which is expected
// to die, maybe by a signal, dumps no core (no-core-dump.h).
#include <gtest/gtest.h>

#include "no-core-dump.h"

namespace {

class DeathTests : public ::testing::Environment {
public:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            DumpNoCore();
    }
};

::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new DeathTests);

}  // namespace
