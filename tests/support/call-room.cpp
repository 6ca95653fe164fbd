/*
 * Fills the allocation space up to the room promised to a C function, runs the function from
 * there, and then judges the allocation pointer and the heap. The filling, the call and the check
 * must follow each other directly, since a collection in between would hide an overrun.
 */
#include "call-room.h"

#include "gc.h"
#include "heap-alloc.h"
#include "heap-check.h"
#include "heap.h"
#include "ml-state.h"

void LeaveOnlyCallRoom(MLState* msp)
{
    const HeapDesc* heap = msp->heap;
    const char* limit = reinterpret_cast<const char*>(heap->allocBase) + heap->allocSzB - AllocSlopSzB;
    const char* at = reinterpret_cast<const char*>(msp->allocPtr);
    // The filler needs a descriptor and one data word.
    uint64_t room = CCallRoomSzB + WordSzB;
    if (at + room + 2 * WordSzB > limit) {
        ADD_FAILURE() << "LeaveOnlyCallRoom: " << (limit - at) << " bytes left before the limit, no room for a filler";
        return;
    }
    // One word goes to the descriptor: with 5 words to fill, the object gets 4 data words. The
    // check above guarantees at least one.
    size_t words = size_t(limit - at - room) / WordSzB - 1;
    AllocSmall(msp, MakeDesc(words, TagRaw), words);
    EXPECT_FALSE(NeedGC(msp, CCallRoomSzB));
    EXPECT_TRUE(NeedGC(msp, CCallRoomSzB + WordSzB));
}

::testing::AssertionResult RoomKept(MLState* msp)
{
    if (NeedGC(msp, 0))
        return ::testing::AssertionFailure() << "the allocation pointer passed the limit: more was built than the room allows";
    std::string problems = CheckHeap(msp);
    if (!problems.empty())
        return ::testing::AssertionFailure() << "the heap is not sound:\n" << problems;
    return ::testing::AssertionSuccess();
}

MLValue CFunRoomTest::CallInRoom(const CFunction& row, MLValue arg)
{
    LeaveOnlyCallRoom(msp_);
    return row.fn(msp_, arg);
}
