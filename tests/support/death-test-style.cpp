// Death tests re-run the test binary for the one test instead of forking the
// process as it is: the child then inherits none of the state that earlier
// tests left (registered C symbols, allocations that the sanitizer build's
// leak checker would report at the child's exit).
#include <gtest/gtest.h>

namespace {

class ThreadsafeDeathTests : public ::testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

}  // namespace
