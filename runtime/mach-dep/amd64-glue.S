/* The machine glue: the only hand-written machine code of the runtime.
 *
 * Frame contract.  All ML code runs in one fixed frame on the C stack,
 * built by restoreregs at every entry into ML code and removed by
 * set_request (offsets in ml-frame-offsets.h).  rsp holds the frame base
 * whenever ML code itself runs; only inside a call of the collector entry
 * (saveregs) or of raise_overflow is it the base minus 8.  So an entry that
 * ML code jumps to, and request_fault, where the fault handler resumes a
 * faulting instruction, find the frame at rsp.  Nothing in the frame
 * survives a request: the run loop keeps the ML state, not the frame.
 *
 * Registers.  While ML code runs, the MLState fields from allocPtr to
 * argReg live in the registers that ml-registers.h names (ALLOC_PTR and
 * the others), exnPtr and varPtr in frame slots; rax, r10 to r13 and the
 * vector registers are scratch.  A function is entered by a jump with
 * LINK_REG = its code, CLOSURE_REG = its closure, CONT_REG = where to
 * continue and ARG_REG = the argument; a continuation by a jump to its
 * code with the result in ARG_REG.  The prologue of restoreregs and the
 * epilogue of set_request follow the C convention instead: they save and
 * restore the C callee-saved registers, and msp arrives in rdi.
 *
 * Who may hold an ML value across a collection.  Only the ML state: every
 * way out of ML code goes through set_request, which stores the ten
 * registers and the frame slots, and every way in goes through
 * restoreregs, which reloads them, so the collector sees and updates every
 * value that ML code holds.  An entry that needs a collection before it
 * can go on calls saveregs and, when resumed right after that call,
 * starts again from its top with the reloaded registers.
 *
 * Signals.  VProcState::inML is 1 exactly from the arming test of
 * restoreregs until set_request clears it, and LIMIT_PTR is the live
 * limit meanwhile: an operating-system handler that interrupts ML code
 * zeroes LIMIT_PTR of the interrupted context to force the next limit test
 * to fail.
 * A signal counted while inML was 0 is armed the same way by restoreregs.
 */
#include "glue-constants.h"
#include "ml-registers.h"
#include "ml-frame-offsets.h"
#include "ml-state-offsets.h"
#include "request-codes.h"

        .text

/* Declares a global function symbol and starts its code. */
        .macro GLUE_ENTRY name
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        .endm

        .macro GLUE_END name
        .size   \name, . - \name
        .endm

/* Leaves the request code for the run loop and exits. */
        .macro EXIT_WITH code
        movq    $\code, FRAME_REQUEST_CODE(%rsp)
        jmp     set_request
        .endm

/* pc := linkReg, then the limit test of the request entries: when the
 * allocation pointer has reached the limit, collect (or start a pending
 * signal handler) and start the entry again from the top.  The unsigned
 * test also fails for a limit of 0, which is how signals are armed. */
        .macro LIMIT_TEST entry
        movq    LINK_REG, FRAME_PC(%rsp)
        cmpq    LIMIT_PTR, ALLOC_PTR
        jb      .L\entry\()_room
        call    saveregs
        jmp     \entry
.L\entry\()_room:
        .endm

/* An entry that makes a request after its limit test. */
        .macro REQUEST_ENTRY name, code
        GLUE_ENTRY \name
        LIMIT_TEST \name
        EXIT_WITH \code
        GLUE_END \name
        .endm

/* A continuation that ends a run of ML code: linkReg, closureReg and pc
 * hold no code address afterwards. */
        .macro RETURN_ENTRY name, code
        GLUE_ENTRY \name
        movq    $ML_UNIT, LINK_REG
        movq    $ML_UNIT, CLOSURE_REG
        movq    $ML_UNIT, FRAME_PC(%rsp)
        EXIT_WITH \code
        GLUE_END \name
        .endm

/* Finishes an inline sequence whose data object ends at %r12 + 8 * %rax:
 * writes the header {data %r12, tagged length %r10} after it, makes it
 * the result and continues at contReg. */
        .macro SEQ_HEADER_AND_RETURN desc
        leaq    (%r12,%rax,8), ALLOC_PTR
        movq    $\desc, (ALLOC_PTR)
        movq    %r12, 8(ALLOC_PTR)
        movq    %r10, 16(ALLOC_PTR)
        leaq    8(ALLOC_PTR), ARG_REG
        addq    $24, ALLOC_PTR
        jmp     *CONT_REG
        .endm

/* Writes the descriptor (%rax << 7) | tag at allocPtr; %r12 := the data
 * address.  Clobbers %r11. */
        .macro DATA_DESCRIPTOR tag
        movq    %rax, %r11
        shlq    $DESC_LEN_SHIFT, %r11
        orq     $\tag, %r11
        movq    %r11, (ALLOC_PTR)
        leaq    8(ALLOC_PTR), %r12
        .endm

/* ---- Entry and exit ---------------------------------------------------- */

/* RequestCode restoreregs(MLState* msp) */
GLUE_ENTRY restoreregs
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $FRAME_LOCALS_SZB, %rsp
        movq    %rdi, %rax
        movq    %rax, FRAME_ML_STATE(%rsp)
        movq    MLSTATE_EXNPTR(%rax), %r10
        movq    %r10, FRAME_EXN_PTR(%rsp)
        movq    MLSTATE_VARPTR(%rax), %r10
        movq    %r10, FRAME_VAR_PTR(%rsp)
        movq    MLSTATE_PC(%rax), %r10
        movq    %r10, FRAME_PC(%rsp)
        leaq    saveregs(%rip), %r10
        movq    %r10, FRAME_CALL_GC(%rsp)
        leaq    raise_overflow(%rip), %r10
        movq    %r10, FRAME_RAISE_OVERFLOW(%rsp)
        movabsq $0x8000000000000000, %r10
        movq    %r10, FRAME_MIN_INT(%rsp)
        movabsq $0x7fffffffffffffff, %r10
        movq    %r10, FRAME_MAX_INT(%rsp)

        movq    MLSTATE_ALLOCPTR(%rax), ALLOC_PTR
        movq    MLSTATE_LIMITPTR(%rax), LIMIT_PTR
        movq    MLSTATE_STOREPTR(%rax), STORE_PTR
        movq    MLSTATE_LINKREG(%rax), LINK_REG
        movq    MLSTATE_CLOSUREREG(%rax), CLOSURE_REG
        movq    MLSTATE_CONTREG(%rax), CONT_REG
        movq    MLSTATE_ARGREG(%rax), ARG_REG
        movq    MLSTATE_CALLEESAVE0(%rax), CALLEE_SAVE0
        movq    MLSTATE_CALLEESAVE1(%rax), CALLEE_SAVE1
        movq    MLSTATE_CALLEESAVE2(%rax), CALLEE_SAVE2

        /* From here on a signal handler may zero LIMIT_PTR itself, so the
         * limit must already be loaded. */
        movq    MLSTATE_VPROC(%rax), %r10
        movq    $1, VPROC_INML(%r10)

        /* Arm a signal counted while the runtime ran.  A limit of 0 fails
         * the next limit test of generated code too, which tests
         * allocPtr > limitPtr and so would pass with limit = allocPtr. */
        movq    VPROC_TOTALSIGSRECEIVED(%r10), %r11
        cmpq    VPROC_TOTALSIGSHANDLED(%r10), %r11
        je      .Lrestore_go
        cmpq    $0, VPROC_INSIGHANDLER(%r10)
        jne     .Lrestore_go
        movq    $1, VPROC_HANDLERPENDING(%r10)
        xorq    LIMIT_PTR, LIMIT_PTR
.Lrestore_go:
        cmpq    LIMIT_PTR, ALLOC_PTR
        jmp     *FRAME_PC(%rsp)
GLUE_END restoreregs

/* The common exit, reached by a jump with rsp = frame base. */
GLUE_ENTRY set_request
        movq    FRAME_ML_STATE(%rsp), %rax
        movq    ALLOC_PTR, MLSTATE_ALLOCPTR(%rax)
        movq    ARG_REG, MLSTATE_ARGREG(%rax)
        movq    CONT_REG, MLSTATE_CONTREG(%rax)
        movq    MLSTATE_VPROC(%rax), %r10
        movq    $0, VPROC_INML(%r10)
        movq    FRAME_EXN_PTR(%rsp), %r10
        movq    %r10, MLSTATE_EXNPTR(%rax)
        movq    FRAME_VAR_PTR(%rsp), %r10
        movq    %r10, MLSTATE_VARPTR(%rax)
        movq    FRAME_PC(%rsp), %r10
        movq    %r10, MLSTATE_PC(%rax)
        movq    LIMIT_PTR, MLSTATE_LIMITPTR(%rax)
        movq    STORE_PTR, MLSTATE_STOREPTR(%rax)
        movq    CLOSURE_REG, MLSTATE_CLOSUREREG(%rax)
        movq    LINK_REG, MLSTATE_LINKREG(%rax)
        movq    CALLEE_SAVE0, MLSTATE_CALLEESAVE0(%rax)
        movq    CALLEE_SAVE1, MLSTATE_CALLEESAVE1(%rax)
        movq    CALLEE_SAVE2, MLSTATE_CALLEESAVE2(%rax)

        movq    FRAME_REQUEST_CODE(%rsp), %rax
        addq    $FRAME_LOCALS_SZB, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
GLUE_END set_request

/* ---- Entries that ML code calls through the frame ---------------------- */

/* Called, so rsp is the base minus 8: the pop leaves the return address in
 * the pc slot (the address is formed after rsp has grown back). */
GLUE_ENTRY saveregs
        popq    FRAME_PC(%rsp)
        EXIT_WITH REQ_GARBAGE_COLLECT
GLUE_END saveregs

/* Never returns to its caller: the return address only names the code
 * object for the traceback. */
GLUE_ENTRY raise_overflow
        popq    FRAME_PC(%rsp)
        EXIT_WITH REQ_RAISE_OVERFLOW
GLUE_END raise_overflow

/* ---- Continuations and handlers ---------------------------------------- */

RETURN_ENTRY return_a, REQ_RETURN
RETURN_ENTRY sigh_return_a, REQ_SIGNAL_RETURN
RETURN_ENTRY pollh_return_a, REQ_POLL_RETURN

GLUE_ENTRY handle_a
        movq    LINK_REG, FRAME_PC(%rsp)
        EXIT_WITH REQ_UNCAUGHT_EXCEPTION
GLUE_END handle_a

/* The fault handler resumes the faulting instruction here, with rsp at the
 * frame base. */
GLUE_ENTRY request_fault
        movq    LINK_REG, FRAME_PC(%rsp)
        EXIT_WITH REQ_FAULT
GLUE_END request_fault

/* The code of a resume continuation; the run loop reloads the interrupted
 * registers from the continuation in closureReg. */
GLUE_ENTRY sigh_resume
        EXIT_WITH REQ_SIGNAL_RESUME
GLUE_END sigh_resume

GLUE_ENTRY pollh_resume
        EXIT_WITH REQ_POLL_RESUME
GLUE_END pollh_resume

/* ---- RunVec entries that make a request -------------------------------- */

REQUEST_ENTRY bind_cfun_a, REQ_BIND_CFUNCTION
REQUEST_ENTRY callc_a, REQ_CALLC
REQUEST_ENTRY build_literals_a, REQ_BUILD_LITERALS

/* ---- Inline allocation ------------------------------------------------- */
/* n comes from a tagged integer by an arithmetic shift.  A count that is
 * not below the inline limit as an unsigned number, a negative one
 * included, goes to the run loop.  An object with no contents still gets
 * one data word, so that a collection has room for its forward pointer. */

/* argReg = (n, initial value) */
GLUE_ENTRY array_a
        LIMIT_TEST array_a
        movq    (ARG_REG), %r10
        movq    %r10, %rax
        sarq    $1, %rax
        cmpq    $INLINE_ALLOC_LIMIT, %rax
        jae     .Larray_request
        movq    8(ARG_REG), %r13
        testq   %rax, %rax
        jnz     .Larray_fill
        movl    $1, %eax                /* the one word of an empty array is unit */
        movl    $ML_UNIT, %r13d
.Larray_fill:
        DATA_DESCRIPTOR DESC_TAG_ARRAY_DATA
        xorl    %r11d, %r11d
.Larray_loop:
        movq    %r13, (%r12,%r11,8)
        incq    %r11
        cmpq    %rax, %r11
        jb      .Larray_loop
        SEQ_HEADER_AND_RETURN DESC_POLY_ARR
.Larray_request:
        EXIT_WITH REQ_ALLOC_ARRAY
GLUE_END array_a

/* argReg = (n, list of n values).  Reads at most n cells and stops at the
 * end of a shorter list, leaving unit in the words it had no element for. */
GLUE_ENTRY create_v_a
        LIMIT_TEST create_v_a
        movq    (ARG_REG), %rax
        sarq    $1, %rax
        cmpq    $INLINE_ALLOC_LIMIT, %rax
        jae     .Lcreate_v_request
        movq    8(ARG_REG), %r13        /* the rest of the list */
        leaq    8(ALLOC_PTR), %r12
        xorl    %r11d, %r11d
.Lcreate_v_loop:
        cmpq    %rax, %r11
        jae     .Lcreate_v_done
        movl    $ML_UNIT, %r10d
        cmpq    $ML_UNIT, %r13
        je      .Lcreate_v_store
        movq    (%r13), %r10
        movq    8(%r13), %r13
.Lcreate_v_store:
        movq    %r10, (%r12,%r11,8)
        incq    %r11
        jmp     .Lcreate_v_loop
.Lcreate_v_done:
        testq   %rax, %rax
        jnz     .Lcreate_v_desc
        movl    $1, %eax                /* the one word of an empty vector is unit */
        movq    $ML_UNIT, (%r12)
.Lcreate_v_desc:
        DATA_DESCRIPTOR DESC_TAG_RECORD
        movq    (ARG_REG), %r10
        SEQ_HEADER_AND_RETURN DESC_POLY_VEC
.Lcreate_v_request:
        EXIT_WITH REQ_ALLOC_VECTOR
GLUE_END create_v_a

/* argReg = n; n words of raw 64-bit data, left as they are. */
GLUE_ENTRY create_r_a
        LIMIT_TEST create_r_a
        movq    ARG_REG, %rax
        sarq    $1, %rax
        cmpq    $INLINE_ALLOC_LIMIT, %rax
        jae     .Lcreate_r_request
        testq   %rax, %rax
        jnz     .Lcreate_r_desc
        movl    $1, %eax
.Lcreate_r_desc:
        DATA_DESCRIPTOR DESC_TAG_RAW64
        movq    ARG_REG, %r10
        SEQ_HEADER_AND_RETURN DESC_REAL_ARR
.Lcreate_r_request:
        EXIT_WITH REQ_ALLOC_REALDARRAY
GLUE_END create_r_a

/* argReg = n bytes; (n + 7) / 8 raw words, left as they are. */
GLUE_ENTRY create_b_a
        LIMIT_TEST create_b_a
        movq    ARG_REG, %rax
        sarq    $1, %rax
        cmpq    $(8 * INLINE_ALLOC_LIMIT - 7), %rax
        jae     .Lcreate_b_request
        addq    $7, %rax
        shrq    $3, %rax
        jnz     .Lcreate_b_desc
        movl    $1, %eax                /* the one word of an empty byte array is 0 */
        movq    $0, 8(ALLOC_PTR)
.Lcreate_b_desc:
        DATA_DESCRIPTOR DESC_TAG_RAW
        movq    ARG_REG, %r10
        SEQ_HEADER_AND_RETURN DESC_WORD8_ARR
.Lcreate_b_request:
        EXIT_WITH REQ_ALLOC_BYTEARRAY
GLUE_END create_b_a

/* argReg = n characters; (n + 8) / 8 raw words, the last one 0, so that at
 * least one zero byte follows the characters. */
GLUE_ENTRY create_s_a
        LIMIT_TEST create_s_a
        movq    ARG_REG, %rax
        sarq    $1, %rax
        cmpq    $(8 * INLINE_ALLOC_LIMIT - 8), %rax
        jae     .Lcreate_s_request
        addq    $8, %rax
        shrq    $3, %rax
        movq    $0, (ALLOC_PTR,%rax,8)
        DATA_DESCRIPTOR DESC_TAG_RAW
        movq    ARG_REG, %r10
        SEQ_HEADER_AND_RETURN DESC_STRING
.Lcreate_s_request:
        EXIT_WITH REQ_ALLOC_STRING
GLUE_END create_s_a

/* ---- Entries that complete in ML code without allocating --------------- */

/* argReg = a boxed real; the tagged floor, 0x8000000000000000 before
 * tagging for a NaN or a value out of the 64-bit range.  The tagging wraps
 * without a check. */
GLUE_ENTRY floor_a
        movsd   (ARG_REG), %xmm0
        roundsd $9, %xmm0, %xmm0        /* toward minus infinity, inexact not signalled */
        cvttsd2si %xmm0, %rax
        leaq    1(%rax,%rax), ARG_REG
        jmp     *CONT_REG
GLUE_END floor_a

GLUE_ENTRY logb_a
        jmp     *CONT_REG
GLUE_END logb_a

GLUE_ENTRY unlock_a
        jmp     *CONT_REG
GLUE_END unlock_a

        .globl  try_lock_a
        .type   try_lock_a, @function
        .set    try_lock_a, unlock_a

/* argReg = (boxed real x, tagged k): x * 2^k by IEEE rules, as ldexp.  A
 * zero, an infinity or a NaN is returned itself.  Otherwise the product is
 * formed with at most two pre-scalings by powers of two, so that only the
 * last multiplication rounds: pre-scaling down goes by 2^-969 and leaves an
 * exponent below -53, so a value that a pre-scaling made subnormal ends
 * below half the least subnormal in both the exact and the computed
 * product. */
GLUE_ENTRY scalb_a
        LIMIT_TEST scalb_a
        movq    (ARG_REG), %r12         /* x */
        movq    (%r12), %rax
        movq    %rax, %r11
        shlq    $1, %r11                /* without the sign */
        jz      .Lscalb_self
        shrq    $53, %r11
        cmpq    $0x7ff, %r11
        je      .Lscalb_self
        movq    8(ARG_REG), %rax
        sarq    $1, %rax                /* k */
        /* |k| above 2200 gives the same result as 2200: no finite nonzero
         * double survives a scaling by 2^2200 or 2^-2200 */
        movq    $2200, %r11
        cmpq    %r11, %rax
        cmovg   %r11, %rax
        negq    %r11
        cmpq    %r11, %rax
        cmovl   %r11, %rax
        movsd   (%r12), %xmm0
.Lscalb_up:
        cmpq    $1023, %rax
        jle     .Lscalb_down
        mulsd   .Lscalb_2p1023(%rip), %xmm0
        subq    $1023, %rax
        jmp     .Lscalb_up
.Lscalb_down:
        cmpq    $-1022, %rax
        jge     .Lscalb_last
        mulsd   .Lscalb_2m969(%rip), %xmm0
        addq    $969, %rax
        jmp     .Lscalb_down
.Lscalb_last:
        addq    $1023, %rax             /* 2^k as a double: biased exponent 1..2046 */
        shlq    $52, %rax
        movq    %rax, %xmm1
        mulsd   %xmm1, %xmm0
        movq    $DESC_BOXED_REAL, (ALLOC_PTR)
        movsd   %xmm0, 8(ALLOC_PTR)
        leaq    8(ALLOC_PTR), ARG_REG
        addq    $16, ALLOC_PTR
        jmp     *CONT_REG
.Lscalb_self:
        movq    %r12, ARG_REG
        jmp     *CONT_REG
GLUE_END scalb_a

        .section .rodata
        .p2align 3
.Lscalb_2p1023:
        .quad   0x7fe0000000000000
.Lscalb_2m969:
        .quad   0x0360000000000000

        .section .note.GNU-stack, "", @progbits
