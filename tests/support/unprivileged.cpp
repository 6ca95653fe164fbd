/*
 * Runs a check as a user whom file permissions bind. A non-root process runs it in place, between
 * two changes of working directory. Root forks a child that enters the directory, drops its ids,
 * tests the needed paths and only then runs the check, so the order of these steps matters. The
 * child reports by exit code, which the parent turns into a pass, a skip or a failure.
 */
#include "unprivileged.h"

#include <fcntl.h>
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
constexpr int CannotReach = 4;
constexpr int CannotEnter = 5;

// Counts failures, not just whether there are some, so that two counts can tell whether the check
// added any.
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
    // setuid comes last: once the uid is gone, the process may no longer change its groups or gid.
    if (setgroups(0, nullptr) == 0 && setgid(UnprivilegedGid) == 0 && setuid(UnprivilegedUid) == 0)
        return geteuid() == UnprivilegedUid && getegid() == UnprivilegedGid;
    fprintf(stderr, "cannot drop to uid %d: %s\n", int(UnprivilegedUid), strerror(errno));
    return false;
}

// Whether the user that runs the check can reach every path of needs; names
// the first that it cannot.
bool ReachesAll(const std::vector<std::string>& needs)
{
    for (const std::string& path : needs) {
        if (access(path.c_str(), F_OK) != 0) {
            fprintf(stderr, "uid %d cannot reach %s: %s\n", int(UnprivilegedUid), path.c_str(), strerror(errno));
            return false;
        }
    }
    return true;
}

// Runs check with the working directory dir, then returns to the one the
// process had.
void InDirectory(const std::string& dir, const std::function<void()>& check)
{
    // A descriptor, unlike a path, still leads back if the old directory was renamed meanwhile;
    // O_CLOEXEC keeps it from programs that the check starts.
    int old = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(old, 0) << "the working directory: " << strerror(errno);
    if (chdir(dir.c_str()) == 0)
        check();
    else
        ADD_FAILURE() << "cannot enter " << dir << ": " << strerror(errno);
    EXPECT_EQ(fchdir(old), 0) << strerror(errno);
    close(old);
}

}  // namespace

void RunUnprivileged(const std::string& dir, const std::function<void()>& check,
                     const std::vector<std::string>& needs)
{
    if (geteuid() != 0) {
        InDirectory(dir, check);
        return;
    }
    // current_test_info() is null outside a running test, so this must be called from within one.
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    // The child inherits the failures recorded so far; with 2 before and 2 after, the check itself
    // passed.
    int before = FailedParts(result);
    int status = RunInChild([&] {
        if (chdir(dir.c_str()) != 0) {
            fprintf(stderr, "cannot enter %s: %s\n", dir.c_str(), strerror(errno));
            return CannotEnter;
        }
        if (!DropToNobody())
            return CannotDrop;
        // This has to follow the drop, since access() judges by the real uid, which root's setuid
        // changes too.
        if (!ReachesAll(needs))
            return CannotReach;
        check();
        return FailedParts(result) == before ? 0 : ChecksFailed;
    });
    // GTEST_SKIP returns from this function only; the calling test body goes on after the call
    // unless it checks for the skip.
    if (ChildExitCode(status) == CannotDrop)
        GTEST_SKIP() << "root cannot drop to uid " << UnprivilegedUid << " here";
    if (ChildExitCode(status) == CannotReach)
        GTEST_SKIP() << "uid " << UnprivilegedUid << " cannot reach what the check needs (see above)";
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
