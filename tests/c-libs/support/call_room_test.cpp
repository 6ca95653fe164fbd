// The room fixture leaves exactly the promised room, and tells a function
// that builds past it from one that stays within it or collects first.
#include <gtest/gtest.h>

#include "c-library.h"
#include "call-room.h"
#include "gc.h"
#include "heap-check.h"
#include "heap.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

// A list of n cells (24 bytes each) at the allocation pointer.
MLValue BuildList(MLState* msp, int64_t n)
{
    MLValue list = MLNil;
    for (int64_t i = 0; i < n; i++) list = MkTuple(msp, {MkInt(i), list});
    return list;
}

MLValue UncheckedList(MLState* msp, MLValue n) { return BuildList(msp, GetInt(n)); }

MLValue CheckedList(MLState* msp, MLValue n)
{
    if (NeedGC(msp, uint64_t(GetInt(n)) * 3 * WordSzB)) InvokeGC(msp, 0);
    return BuildList(msp, GetInt(n));
}

const CFunction Unchecked = {"uncheckedList", UncheckedList};
const CFunction Checked = {"checkedList", CheckedList};

class CallRoom : public CFunRoomTest {};

TEST_F(CallRoom, LeavesExactlyThePromisedRoom)
{
    for (int64_t cells : {0, 1, 100}) {
        SCOPED_TRACE(cells);
        InvokeGC(msp_, 0);
        BuildList(msp_, cells);
        LeaveOnlyCallRoom(msp_);
        EXPECT_FALSE(NeedGC(msp_, CCallRoomSzB));
        EXPECT_TRUE(NeedGC(msp_, CCallRoomSzB + WordSzB));
        EXPECT_EQ(CheckHeap(msp_), "");
    }
}

// 341 cells are 8184 bytes, within the room; 342 are 8208, past it.
TEST_F(CallRoom, CatchesAFunctionThatBuildsPastTheRoom)
{
    struct Case {
        const CFunction& row;
        int64_t cells;
        bool kept;
    };
    const Case cases[] = {{Unchecked, 341, true}, {Unchecked, 342, false}, {Checked, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row.name) + " " + std::to_string(c.cells));
        InvokeGC(msp_, 0);
        MLValue list = CallInRoom(c.row, MkInt(c.cells));
        EXPECT_EQ(bool(RoomKept()), c.kept);
        EXPECT_EQ(GetList(list).size(), size_t(c.cells));
    }
}

}  // namespace
