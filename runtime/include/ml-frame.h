// The ML frame as a C++ record, for code that reads it (tests, the code
// generator's target description).  The offsets are those of
// ml-frame-offsets.h, which the machine glue uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ml-base.h"
#include "ml-frame-offsets.h"

struct MLState;

struct MLFrame {
    uint8_t spillArea[FRAME_SPILL_SZB];
    MLValue requestCode;
    MLState* mlState;
    MLValue pc;
    MLValue unused0;
    MLValue exnPtr;
    MLValue varPtr;
    MLValue callGC;
    MLValue raiseOverflow;
    MLValue minInt;
    MLValue maxInt;
    MLValue unused1[9];
    Word savedRegs[6];      // r15, r14, r13, r12, rbx, rbp from low to high
    Word returnAddr;
};

#define TALVO_CHECK_FRAME(field, off) \
    static_assert(offsetof(MLFrame, field) == (off), "MLFrame." #field " moved")
TALVO_CHECK_FRAME(spillArea, FRAME_SPILL_AREA);
TALVO_CHECK_FRAME(requestCode, FRAME_REQUEST_CODE);
TALVO_CHECK_FRAME(mlState, FRAME_ML_STATE);
TALVO_CHECK_FRAME(pc, FRAME_PC);
TALVO_CHECK_FRAME(exnPtr, FRAME_EXN_PTR);
TALVO_CHECK_FRAME(varPtr, FRAME_VAR_PTR);
TALVO_CHECK_FRAME(callGC, FRAME_CALL_GC);
TALVO_CHECK_FRAME(raiseOverflow, FRAME_RAISE_OVERFLOW);
TALVO_CHECK_FRAME(minInt, FRAME_MIN_INT);
TALVO_CHECK_FRAME(maxInt, FRAME_MAX_INT);
TALVO_CHECK_FRAME(savedRegs, FRAME_SAVED_REGS);
TALVO_CHECK_FRAME(returnAddr, FRAME_RETURN_ADDR);
#undef TALVO_CHECK_FRAME
static_assert(sizeof(MLFrame) == FRAME_SIZE);
// The six pushes and the return address of the call of restoreregs.
static_assert(FRAME_SIZE - FRAME_SAVED_REGS == 7 * WordSzB);
// With the caller's rsp 16-byte aligned before its call, the base is too.
static_assert(FRAME_SIZE % 16 == 0);
