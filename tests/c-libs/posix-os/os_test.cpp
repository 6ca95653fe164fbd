// "POSIX-OS": polling pipes, and temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "c-libraries.h"
#include "fork-child.h"
#include "lib-test.h"
#include "ml-state.h"
#include "ml-values.h"
#include "posix-os/posix-os.h"
#include "signals.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using Clock = std::chrono::steady_clock;

// Each test gets two pipes of its own, which give it a descriptor ready for reading, one ready for
// writing and one that is not ready at all. Request builds the ML argument of poll, and ReadPairs
// turns the ML answer back into C++ pairs to compare.
class OSLib : public LibTest {
protected:
    OSLib() : LibTest(POSIX_OS_Library.name)
    {
        for (int* p : {empty_, full_}) {
            if (pipe(p) != 0) throw std::runtime_error("pipe");
        }
        // No test reads this byte, so full_[0] stays readable however often it is polled.
        if (write(full_[1], "x", 1) != 1) throw std::runtime_error("write");
    }
    ~OSLib() override
    {
        for (int fd : {empty_[0], empty_[1], full_[0], full_[1]}) close(fd);
    }

    // The argument is a pair: a list of (descriptor, flags) and an optional time limit. Without a
    // timeout the second field is MLNone, and poll waits until something happens.
    MLValue Request(const Pairs& pairs, std::optional<std::pair<int, int>> timeout)
    {
        std::vector<MLValue> elems;
        for (auto [fd, flags] : pairs) elems.push_back(MkTuple(msp_, {MkInt(fd), MkInt(flags)}));
        MLValue list = MkList(msp_, elems);
        MLValue t = MLNone;
        // The outer tuple with one field is the option's SOME; the inner one holds seconds and
        // microseconds, so {0, 100000} is 0.1 s.
        if (timeout) t = MkTuple(msp_, {MkTuple(msp_, {MkInt(timeout->first), MkInt(timeout->second)})});
        return MkTuple(msp_, {list, t});
    }
    static Pairs ReadPairs(MLValue list)
    {
        Pairs out;
        for (MLValue p : GetList(list)) out.emplace_back(int(GetInt(GetFields(p).at(0))), int(GetInt(GetFields(p).at(1))));
        return out;
    }

    int empty_[2];  // read end without data; write end with room
    int full_[2];   // read end with one byte
};

TEST_F(OSLib, TableRowsInOrder)
{
    EXPECT_TRUE(TableHolds(POSIX_OS_Library, {
        {"poll", _ml_OS_poll},
        {"tmpname", _ml_OS_tmpname},
    }));
}

TEST_F(OSLib, PollAnswersTheConditionsThatHoldInRequestOrder)
{
    // In the flags, 1 asks for reading, 2 for writing and 4 for an exception, so 5 is reading or
    // an exception.
    const int r = full_[0], w = empty_[1], idle = empty_[0];
    struct Case {
        const char* what;
        Pairs request;
        std::optional<std::pair<int, int>> timeout;
        Pairs answer;
        // Only a lower bound is checked, because a busy machine may take longer; {} makes it zero.
        std::chrono::milliseconds atLeast;
    };
    // An answer keeps only the flags that hold: {w, 3} asks a write end for both directions and
    // gets {w, 2}. It also repeats w, and the repeat gets an entry of its own.
    const Case cases[] = {
        {"nothing asked, 0.1 s", {}, std::make_pair(0, 100000), {}, std::chrono::milliseconds(100)},
        {"data to read", {{r, 1}}, std::nullopt, {{r, 1}}, {}},
        {"room to write", {{w, 2}}, std::nullopt, {{w, 2}}, {}},
        {"read or exception, data only", {{r, 5}}, std::nullopt, {{r, 1}}, {}},
        {"only the second ready", {{idle, 1}, {w, 2}}, std::nullopt, {{w, 2}}, {}},
        {"order of the request", {{w, 2}, {r, 1}, {w, 3}}, std::nullopt, {{w, 2}, {r, 1}, {w, 2}}, {}},
        {"nothing ready, no wait", {{idle, 1}}, std::make_pair(0, 0), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(ReadPairs(Call("poll", Request(c.request, c.timeout))), c.answer);
        EXPECT_GE(Clock::now() - start, c.atLeast);
    }
}

// 300 ready pairs are 14400 bytes of answer, past the room of a C call.
TEST_F(OSLib, PollAnswersEveryRepeatOfADescriptor)
{
    // Both descriptors are ready for what is asked of them, so the answer must equal the request,
    // with 150 entries for each.
    Pairs request, answer;
    for (int i = 0; i < 300; i++) {
        request.emplace_back(i % 2 == 0 ? full_[0] : empty_[1], i % 2 == 0 ? 1 : 2);
        answer.push_back(request.back());
    }
    MLValue list = InRoom("poll", Request(request, std::nullopt));
    EXPECT_TRUE(RoomKept());
    EXPECT_EQ(ReadPairs(list), answer);
}

// Without a time limit, a descriptor that was waited for would block.
TEST_F(OSLib, PollRefusesDescriptorsOutsideTheSets)
{
    // One number below the range, the first one past an fd_set of 1024 bits, and one far past it.
    // The valid entry before it is idle, so it cannot end the call by being ready.
    for (int fd : {-1, 1024, 1 << 20}) {
        SCOPED_TRACE(fd);
        EXPECT_TRUE(IsErrno(Raises("poll", Request({{empty_[0], 1}, {fd, 1}}, std::nullopt)), EINVAL, "<poll>"));
    }
}

// A caught signal interrupts the wait.  Called directly in a child: the
// run loop would deliver the signal to ML code.
TEST_F(OSLib, PollInterruptedByASignalRaisesEINTR)
{
    int status = RunInChild([&] {
        // SIGALRM ends a process by default, so it has to be enabled before the timer starts.
        SetSignalState(msp_->vproc, SIGALRM, SigStateEnabled);
        // The first pair is the interval, and zero there makes the timer fire once, after 0.2 s.
        struct itimerval it = {{0, 0}, {0, 200000}};
        setitimer(ITIMER_REAL, &it, nullptr);
        MLValue r = Direct("poll", Request({{empty_[0], 1}}, std::nullopt));
        return IsErrno(ReadSysErr(r), EINTR, "<poll>") ? 0 : 1;
    });
    EXPECT_EQ(ChildExitCode(status), 0) << DescribeWaitStatus(status);
}

// The files go in /var/tmp, which a sound system lets everyone write; where
// it cannot be written (a read-only root) there is nothing to check.
TEST_F(OSLib, TmpnameMakesDistinctEmptyPrivateFiles)
{
    if (access("/var/tmp", W_OK) != 0)
        GTEST_SKIP() << "/var/tmp cannot be written here: " << strerror(errno);
    MLValue first = Call("tmpname", MLUnit);
    // Stops here if the call failed, before its result is read as a string.
    ASSERT_FALSE(HasFailure());
    std::string a = GetString(first);
    MLValue second = Call("tmpname", MLUnit);
    ASSERT_FALSE(HasFailure());
    std::string b = GetString(second);
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("/var/tmp//TALVO-", 0), 0u);
        // The prefix takes 16 characters, which leaves six to tell the files apart.
        EXPECT_EQ(name.size(), 22u);
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask also keeps the setuid, setgid and sticky bits, so these must be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        unlink(name.c_str());
    }
}

}  // namespace
