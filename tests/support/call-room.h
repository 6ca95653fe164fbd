// Running a C function with no more room than the run loop promises it.
//
// ServeCallC collects only when NeedGC(msp, CCallRoomSzB) holds, so a C
// function may find as little as CCallRoomSzB bytes and one word before the
// allocation limit.  A function that builds more than that at the
// allocation pointer without checking passes the limit; in a test's roomy
// heap the slop beyond the limit hides it, and the collection at the end of
// a call from ML code removes every trace.  Here the space is filled first
// and the allocation pointer is read right after the call.
#pragma once

#include <gtest/gtest.h>

#include "c-library.h"
#include "cfun-test.h"
#include "ml-base.h"

struct MLState;

// Fills the allocation space with one raw object so that NeedGC(msp,
// CCallRoomSzB) is false and NeedGC(msp, CCallRoomSzB + WordSzB) true.
// Nothing is collected, so values held in C++ stay valid; the filler is
// garbage for the next collection.
void LeaveOnlyCallRoom(MLState* msp);

// After a C function started from LeaveOnlyCallRoom: whether it stayed
// within the room (the allocation pointer is short of the limit) and the
// heap is sound (CheckHeap).
::testing::AssertionResult RoomKept(MLState* msp);

class CFunRoomTest : public CFunTest {
protected:
    // row's function applied to arg from only the promised room, called
    // directly so that nothing runs between it and RoomKept.
    MLValue CallInRoom(const CFunction& row, MLValue arg);
    ::testing::AssertionResult RoomKept() { return ::RoomKept(msp_); }
};
