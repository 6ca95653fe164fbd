// The choice of the code to deliver: cyclic after the last one chosen, all
// occurrences of one code at once, nothing chosen after a full cycle
// without a pending code.
#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <vector>

#include "ml-state.h"
#include "signals.h"

namespace {

struct Pending {
    int code;
    uint64_t count;
};

struct ChooseCase {
    const char* name;
    int nextPendingSig;
    std::vector<Pending> pending;
    std::vector<std::pair<int, int>> chosen;  // (sigCode, sigCount) in delivery order
};

TEST(ChooseSignal, ServesCodesInCyclicOrder)
{
    const ChooseCase cases[] = {
        {"one code, all at once", 1, {{SIGINT, 2}}, {{SIGINT, 2}}},
        {"after 1, INT before USR1", 1, {{SIGUSR1, 1}, {SIGINT, 1}}, {{SIGINT, 1}, {SIGUSR1, 1}}},
        {"starts after the last chosen", SIGINT, {{SIGINT, 1}, {SIGHUP, 1}, {SIGUSR1, 1}},
         {{SIGUSR1, 1}, {SIGHUP, 1}, {SIGINT, 1}}},
        {"the last chosen comes last", SIGINT, {{SIGINT, 3}}, {{SIGINT, 3}}},
        {"32 wraps to 1", GCSignalCode, {{SIGHUP, 1}, {GCSignalCode, 4}}, {{SIGHUP, 1}, {GCSignalCode, 4}}},
        {"reaches the GC signal", SIGUSR2, {{GCSignalCode, 1}, {SIGHUP, 1}}, {{GCSignalCode, 1}, {SIGHUP, 1}}},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        VProcState vp = {};
        vp.nextPendingSig = c.nextPendingSig;
        for (const Pending& p : c.pending) {
            vp.sigCounts[p.code].nHandled = 10;  // counters only grow; any start will do
            vp.sigCounts[p.code].nReceived = 10 + p.count;
            vp.totalSigsReceived += p.count;
        }
        std::vector<std::pair<int, int>> got;
        for (size_t i = 0; i < c.chosen.size(); i++) {
            ChooseSignal(&vp);
            got.emplace_back(vp.sigCode, vp.sigCount);
            EXPECT_EQ(vp.nextPendingSig, vp.sigCode);
        }
        EXPECT_EQ(got, c.chosen);
        EXPECT_EQ(vp.totalSigsHandled, vp.totalSigsReceived);
        for (int code = 0; code < NumSignalCodes; code++)
            EXPECT_EQ(vp.sigCounts[code].nReceived, vp.sigCounts[code].nHandled) << code;
    }
}

TEST(ChooseSignal, NothingPendingStopsAfterOneCycle)
{
    VProcState vp = {};
    vp.nextPendingSig = 5;
    vp.sigCounts[0].nReceived = 1;  // code 0 is never chosen
    ChooseSignal(&vp);
    EXPECT_EQ(vp.sigCode, 0);
    EXPECT_EQ(vp.sigCount, 0);
    EXPECT_EQ(vp.nextPendingSig, 5);
    EXPECT_EQ(vp.totalSigsHandled, 0u);
}

}  // namespace
