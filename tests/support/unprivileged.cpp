#include "unprivileged.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "fork-child.h"

namespace {

// Exit codes of the child besides 0 (every check passed).
constexpr int ChecksFailed = 1;
constexpr int CannotDrop = 3;

int FailedParts(const testing::TestResult& result)
{
    int n = 0;
    for (int i = 0; i < result.total_part_count(); i++)
        if (result.GetTestPartResult(i).failed())
            n++;
    return n;
}

// Gives up root for good: the groups first, while setgroups and setgid are
// still allowed.
bool DropToNobody()
{
    if (setgroups(0, nullptr) == 0 && setgid(UnprivilegedGid) == 0 && setuid(UnprivilegedUid) == 0)
        return geteuid() == UnprivilegedUid && getegid() == UnprivilegedGid;
    fprintf(stderr, "cannot drop to uid %d: %s\n", int(UnprivilegedUid), strerror(errno));
    return false;
}

}  // namespace

void RunUnprivileged(const std::function<void()>& check)
{
    if (geteuid() != 0) {
        check();
        return;
    }
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    int before = FailedParts(result);
    int status = RunInChild([&] {
        if (!DropToNobody())
            return CannotDrop;
        check();
        return FailedParts(result) == before ? 0 : ChecksFailed;
    });
    if (ChildExitCode(status) == CannotDrop)
        GTEST_SKIP() << "root cannot drop to uid " << UnprivilegedUid << " here";
    EXPECT_EQ(ChildExitCode(status), 0)
        << "the check as uid " << UnprivilegedUid << " " << DescribeWaitStatus(status)
        << (ChildExitCode(status) == ChecksFailed ? " (its failures are above)" : "");
}

void GiveToUnprivilegedUser(const std::string& path)
{
    if (geteuid() == 0)
        ASSERT_EQ(chown(path.c_str(), UnprivilegedUid, UnprivilegedGid), 0)
            << path << ": " << strerror(errno);
}
