// The GC pseudo-signal: counted after collections of the threshold level or
// above while ML code has it enabled, and never into its own handler.
#include <gtest/gtest.h>

#include "gc-signal.h"
#include "gc.h"
#include "ml-state.h"
#include "ml-values.h"
#include "signals.h"
#include "test-heap.h"

namespace {

// One call of GCSignal: the vproc fields it starts from, the level of the collection, and the
// outcome. counted means that one signal is recorded, pending that handlerPending gets set.
struct GCSignalCase {
    const char* name;
    int state, threshold, level;
    uint64_t inML, inSigHandler;
    int sigCode;
    bool counted, pending;
};

// Counting takes state 2 and a level at or above the threshold: level 3 passes threshold 1, level
// 2 fails threshold 3. A running handler stops the count only if sigCode is the GC code, so the
// same case with sigCode 2 still counts.
TEST(GCSignal, CountsAtTheThresholdWhenEnabled)
{
    const GCSignalCase cases[] = {
        {"enabled, major part", 2, 1, 1, 0, 0, 0, true, false},
        {"enabled, above threshold", 2, 1, 3, 0, 0, 0, true, false},
        {"minor alone", 2, 1, 0, 0, 0, 0, false, false},
        {"below a higher threshold", 2, 3, 2, 0, 0, 0, false, false},
        {"threshold 0 counts minors", 2, 0, 0, 0, 0, 0, true, false},
        {"default state", 1, 1, 5, 0, 0, 0, false, false},
        {"ignored", 0, 1, 5, 0, 0, 0, false, false},
        {"during its own handler", 2, 1, 1, 0, 1, GCSignalCode, false, false},
        {"during another handler", 2, 1, 1, 0, 1, 2, true, false},
        {"ML code running", 2, 1, 1, 1, 0, 0, true, true},
    };
    for (const GCSignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed state for each case, so that the counters can only show what this one
        // call did.
        VProcState vp = {};
        vp.gcSigState = c.state;
        vp.gcSigThreshold = c.threshold;
        vp.inML = c.inML;
        vp.inSigHandler = c.inSigHandler;
        vp.sigCode = c.sigCode;
        GCSignal(&vp, c.level);
        EXPECT_EQ(vp.sigCounts[GCSignalCode].nReceived, c.counted ? 1u : 0u);
        EXPECT_EQ(vp.totalSigsReceived, c.counted ? 1u : 0u);
        // Counting and arming are separate: only the case with inML set expects handlerPending,
        // the others that count leave it 0.
        EXPECT_EQ(vp.handlerPending, c.pending ? 1u : 0u);
    }
}

// Through the collector: threshold 1 counts the collections with a major
// part only.
TEST(GCSignal, CollectorCountsMajorCollections)
{
    TestHeap h;
    VProcState* vsp = h.msp->vproc;
    SetSignalState(vsp, GCSignalCode, SigStateEnabled);
    ASSERT_EQ(GetSignalState(vsp, GCSignalCode), SigStateEnabled);
    vsp->gcSigThreshold = 1;
    MkString(h.msp, "young");
    InvokeGC(h.msp, 0);
    EXPECT_EQ(vsp->sigCounts[GCSignalCode].nReceived, 0u);
    InvokeGC(h.msp, 1);
    EXPECT_EQ(vsp->sigCounts[GCSignalCode].nReceived, 1u);
    // A deeper collection still adds a single signal, whatever its level: the count goes from 1 to
    // 2.
    InvokeGC(h.msp, 2);
    EXPECT_EQ(vsp->sigCounts[GCSignalCode].nReceived, 2u);
}

}  // namespace
