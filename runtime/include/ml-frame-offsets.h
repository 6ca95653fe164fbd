/* The ML frame: the fixed stack frame in which all ML code runs, built by
 * restoreregs at every entry into ML code and removed by set_request.  rsp
 * holds its base, a 16-byte aligned address, whenever ML code itself runs.
 * These byte offsets from the base are a contract with generated code and
 * must not move.  Plain #defines so that assembly sources can include this
 * file; ml-frame.h checks every one against the C++ record MLFrame. */
#ifndef TALVO_ML_FRAME_OFFSETS_H
#define TALVO_ML_FRAME_OFFSETS_H

#define FRAME_SPILL_AREA        0x0000  /* 8192 bytes for generated code only */
#define FRAME_SPILL_SZB         8192
#define FRAME_REQUEST_CODE      0x2000  /* left by the exit entries */
#define FRAME_ML_STATE          0x2008
#define FRAME_PC                0x2010  /* becomes MLState::pc at the exit */
#define FRAME_EXN_PTR           0x2020
#define FRAME_VAR_PTR           0x2028
#define FRAME_CALL_GC           0x2030  /* address of saveregs */
#define FRAME_RAISE_OVERFLOW    0x2038  /* address of raise_overflow */
#define FRAME_MIN_INT           0x2040
#define FRAME_MAX_INT           0x2048
#define FRAME_SAVED_REGS        0x2098  /* rbp rbx r12 r13 r14 r15 of the run loop, r15 lowest */
#define FRAME_RETURN_ADDR       0x20C8  /* into the caller of restoreregs */
#define FRAME_SIZE              0x20D0

/* What restoreregs subtracts from rsp after its six pushes. */
#define FRAME_LOCALS_SZB        FRAME_SAVED_REGS

#endif
