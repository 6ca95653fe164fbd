/* Assembler macros for ML code written by hand in tests, to the glue's
 * register and frame contract (see amd64-glue.S): the ML registers are
 * those of ml-registers.h (ALLOC_PTR is rdi, and so on), rsp the frame
 * base.  ML_CODE/ML_END open and close a routine; ML_END also defines
 * <name>_end, so that a test can copy the routine into a code object. */
#ifndef TALVO_ML_CODE_MACROS_H
#define TALVO_ML_CODE_MACROS_H

#include "glue-constants.h"
#include "ml-registers.h"
#include "ml-frame-offsets.h"
#include "request-codes.h"

        .macro ML_CODE name
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        .endm

        .macro ML_END name
        .size   \name, . - \name
        .globl  \name\()_end
\name\()_end:
        .endm

/* Returns the record of the given registers or immediates, built at the
 * allocation pointer, to contReg. */
        .macro RETURN_TUPLE n:req, fields:vararg
        movq    $((\n << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (ALLOC_PTR)
        field_off = 8
        .irp    f, \fields
        movq    \f, field_off(ALLOC_PTR)
        field_off = field_off + 8
        .endr
        leaq    8(ALLOC_PTR), ARG_REG
        addq    $(8 * (\n + 1)), ALLOC_PTR
        jmp     *CONT_REG
        .endm

/* Raises the packet in argReg to the current handler: enters the
 * handler's closure (exnPtr) with no continuation. */
        .macro RAISE
        movq    FRAME_EXN_PTR(%rsp), CLOSURE_REG
        movq    $ML_UNIT, CONT_REG
        movq    (CLOSURE_REG), LINK_REG
        jmp     *LINK_REG
        .endm

        .macro DISGUISE reg
        orq     $1, \reg
        .endm

#endif
