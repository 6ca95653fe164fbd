/* ML code for the glue tests, written by hand to the glue's contract
 * (ml-code-macros.h).
 *
 * Raw machine words that a routine reports (addresses, offsets) are
 * disguised as ML integers by setting bit 0, so that a collection leaves
 * them alone; the C++ side clears the bit again (ml-harness.h, Raw). */
#include "ml-code-macros.h"

        .text

/* x -> x */
ML_CODE ml_identity
        jmp     *%rsi
ML_END ml_identity

/* (g, x) -> g x, g entered with our own continuation. */
ML_CODE ml_tail_call
        movq    (%rbp), %r9
        movq    8(%rbp), %rbp
        movq    (%r9), %r8
        jmp     *%r8
ML_END ml_tail_call

/* (g, x) -> (g x, g x == x, offset of g x from the allocation pointer
 * before the call, offset of its first word (when boxed) from it, advance
 * of the allocation pointer, whether g went through the run loop).  The
 * offsets are disguised raw words.  The last field comes from the pc slot:
 * an entry that completes in ML code leaves linkReg there, while
 * restoreregs fills it with the continuation that the run loop resumes. */
ML_CODE ml_probe
        leaq    1(%rdi), %rbx
        movq    %rsi, %rcx
        movq    8(%rbp), %rdx
        movq    (%rbp), %r9
        movq    %rdx, %rbp
        movq    (%r9), %r8
        leaq    .Lprobe_back(%rip), %rsi
        jmp     *%r8
.Lprobe_back:
        movq    %rbx, %r10
        andq    $-2, %r10
        movq    %rdi, %r11
        subq    %r10, %r11
        DISGUISE %r11
        movq    %rbp, %r12
        subq    %r10, %r12
        DISGUISE %r12
        movl    $1, %r13d
        testq   $3, %rbp
        jnz     .Lprobe_unboxed
        movq    (%rbp), %r13
        subq    %r10, %r13
        DISGUISE %r13
.Lprobe_unboxed:
        movl    $1, %eax
        cmpq    %rdx, %rbp
        jne     .Lprobe_same
        movl    $3, %eax
.Lprobe_same:
        leaq    .Lprobe_back(%rip), %r10
        cmpq    %r10, FRAME_PC(%rsp)
        movl    $1, %edx
        movl    $3, %r10d
        cmove   %r10, %rdx
        movq    %rcx, %rsi
        RETURN_TUPLE 6, %rbp, %rax, %r12, %r13, %r11, %rdx
ML_END ml_probe

/* (g, x) -> (false, g x) when g returns, (true, packet) when it raises.
 * Its handler's closure {code, continuation, outer handler} keeps what it
 * needs, so g may change every register before it raises, as generated
 * code does; the outer handler is put back either way. */
ML_CODE ml_catch
        movq    $((3 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        leaq    .Lcatch_handler(%rip), %r10
        movq    %r10, 8(%rdi)
        movq    %rsi, 16(%rdi)
        movq    FRAME_EXN_PTR(%rsp), %r10
        movq    %r10, 24(%rdi)
        leaq    8(%rdi), %r10
        movq    %r10, FRAME_EXN_PTR(%rsp)
        addq    $32, %rdi
        movq    (%rbp), %r9
        movq    8(%rbp), %rbp
        movq    (%r9), %r8
        leaq    .Lcatch_normal(%rip), %rsi
        jmp     *%r8
.Lcatch_normal:
        movq    FRAME_EXN_PTR(%rsp), %r9
        movl    $1, %eax
        jmp     .Lcatch_out
/* Entered as a function: the closure in r9, the packet in rbp. */
.Lcatch_handler:
        movl    $3, %eax
.Lcatch_out:
        movq    8(%r9), %rsi
        movq    16(%r9), %r10
        movq    %r10, FRAME_EXN_PTR(%rsp)
        RETURN_TUPLE 2, %rax, %rbp
ML_END ml_catch

/* unit -> the frame as ML code sees it: (callGC, raiseOverflow, minInt,
 * maxInt, exnPtr, varPtr, pc, mlState, rsp mod 16), raw words disguised. */
ML_CODE ml_frame
        movq    FRAME_CALL_GC(%rsp), %r10
        DISGUISE %r10
        movq    FRAME_RAISE_OVERFLOW(%rsp), %r11
        DISGUISE %r11
        movq    FRAME_MIN_INT(%rsp), %r12
        DISGUISE %r12
        movq    FRAME_MAX_INT(%rsp), %r13
        movq    FRAME_PC(%rsp), %rax
        DISGUISE %rax
        movq    FRAME_ML_STATE(%rsp), %rbp
        DISGUISE %rbp
        movq    %rsp, %rbx
        andq    $15, %rbx
        leaq    1(%rbx,%rbx), %rbx
        movq    FRAME_EXN_PTR(%rsp), %rcx
        movq    FRAME_VAR_PTR(%rsp), %rdx
        RETURN_TUPLE 9, %r10, %r11, %r12, %r13, %rcx, %rdx, %rax, %rbp, %rbx
ML_END ml_frame

/* x -> the ten registers at entry (rdi, r14, r15, r8, r9, rsi, rbx, rcx,
 * rdx, rbp), raw words disguised. */
ML_CODE ml_registers
        movq    %rdi, %r10
        DISGUISE %r10
        movq    %r14, %r11
        DISGUISE %r11
        movq    %r8, %r12
        DISGUISE %r12
        movq    %rsi, %r13
        DISGUISE %r13
        RETURN_TUPLE 10, %r10, %r11, %r15, %r12, %r9, %r13, %rbx, %rcx, %rdx, %rbp
ML_END ml_registers

/* (a, b, c, d, e) -> calls the collector with a in argReg, b to d in the
 * callee-save registers and e in varPtr, then returns (argReg, the three
 * callee-save registers, varPtr, allocPtr, limitPtr, storePtr, closureReg)
 * as they are right after the call. */
ML_CODE ml_gc_resume
        movq    32(%rbp), %r10
        movq    %r10, FRAME_VAR_PTR(%rsp)
        movq    8(%rbp), %rbx
        movq    16(%rbp), %rcx
        movq    24(%rbp), %rdx
        movq    (%rbp), %rbp
        call    *FRAME_CALL_GC(%rsp)
        movq    %rdi, %r10
        DISGUISE %r10
        movq    %r14, %r11
        DISGUISE %r11
        movq    FRAME_VAR_PTR(%rsp), %r12
        RETURN_TUPLE 9, %rbp, %rbx, %rcx, %rdx, %r12, %r10, %r11, %r15, %r9
ML_END ml_gc_resume

/* unit -> (limitPtr, allocPtr >= limitPtr, allocPtr > limitPtr) at entry:
 * whether the glue's and generated code's limit tests fail. */
ML_CODE ml_limit_probe
        movq    %r14, %r10
        DISGUISE %r10
        movl    $1, %r11d
        movl    $3, %eax
        cmpq    %r14, %rdi
        cmovae  %rax, %r11
        movl    $1, %r12d
        cmova   %rax, %r12
        RETURN_TUPLE 3, %r10, %r11, %r12
ML_END ml_limit_probe

/* a ref cell -> its contents */
ML_CODE ml_deref
        movq    (%rbp), %rbp
        jmp     *%rsi
ML_END ml_deref

/* (ref, v) -> stores v in ref, calls the collector, returns !ref. */
ML_CODE ml_set_ref_across_gc
        movq    (%rbp), %rbx
        movq    8(%rbp), %r10
        movq    %r10, (%rbx)
        call    *FRAME_CALL_GC(%rsp)
        movq    (%rbx), %rbp
        jmp     *%rsi
ML_END ml_set_ref_across_gc

/* x -> makes the limit test of generated code and calls the collector when
 * it fails, then returns (varPtr, argReg, calleeSave[0]): a signal handler
 * that ran meanwhile leaves its argument in varPtr (ml_sig_handler). */
ML_CODE ml_wait_signal
        cmpq    %r14, %rdi
        jbe     .Lwait_go_on
        call    *FRAME_CALL_GC(%rsp)
.Lwait_go_on:
        movq    FRAME_VAR_PTR(%rsp), %r10
        RETURN_TUPLE 3, %r10, %rbp, %rbx
ML_END ml_wait_signal

/* An ML signal handler: (code, count, k) -> keeps its argument in varPtr,
 * which resumption leaves alone, and returns k. */
ML_CODE ml_sig_handler
        movq    %rbp, FRAME_VAR_PTR(%rsp)
        movq    16(%rbp), %rbp
        jmp     *%rsi
ML_END ml_sig_handler

/* packet -> raises it in the current handler. */
ML_CODE ml_raise
        RAISE
ML_END ml_raise

/* Code that a saved heap image resumes (position-independent, to be
 * copied into code objects).  ml_raise_saved raises the packet in
 * calleeSave[0].  ml_alloc_saved applies the allocation entry #0 of the
 * record {entry, callc, row, message} in calleeSave[0] to calleeSave[1],
 * calls the collector, and when the result is a sequence of
 * calleeSave[1] elements calls the C function of the row on the message
 * through callc, which returns to the routine's continuation; any other
 * result it returns itself. */
ML_CODE ml_raise_saved
        movq    %rbx, %rbp
        RAISE
ML_END ml_raise_saved

/* Calls the C function of the row in r10 on r11 through the callc
 * closure in r9; callc passes the result to the continuation in rsi. */
        .macro CALL_C_AND_RETURN
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %r10, 8(%rdi)
        movq    %r11, 16(%rdi)
        leaq    8(%rdi), %rbp
        addq    $24, %rdi
        movq    (%r9), %r8
        jmp     *%r8
        .endm

ML_CODE ml_alloc_saved
        movq    %rsi, %rdx
        movq    (%rbx), %r9
        movq    %rcx, %rbp
        movq    (%r9), %r8
        leaq    .Lalloc_saved_back(%rip), %rsi
        jmp     *%r8
.Lalloc_saved_back:
        call    *FRAME_CALL_GC(%rsp)
        movq    %rdx, %rsi
        cmpq    %rcx, 8(%rbp)
        jne     .Lalloc_saved_wrong
        movq    16(%rbx), %r10
        movq    24(%rbx), %r11
        movq    8(%rbx), %r9
        CALL_C_AND_RETURN
.Lalloc_saved_wrong:
        jmp     *%rsi
ML_END ml_alloc_saved

/* (x, [s, ...]) -> the C function of the row applied to s through callc,
 * for the closure {code, callc, row}; the result goes to the routine's
 * continuation.  (x, []) -> unit. */
ML_CODE ml_say_first
        movq    8(%rbp), %r11
        cmpq    $ML_UNIT, %r11
        je      .Lsay_first_none
        movq    (%r11), %r11
        movq    16(%r9), %r10
        movq    8(%r9), %r9
        CALL_C_AND_RETURN
.Lsay_first_none:
        movq    $ML_UNIT, %rbp
        jmp     *%rsi
ML_END ml_say_first

/* Integer overflow as generated code reports it; position-independent, so
 * that tests can copy it into a code object. */
ML_CODE ml_overflow
        call    *FRAME_RAISE_OVERFLOW(%rsp)
        ud2
ML_END ml_overflow

/* An integer division by zero: the fault handler resumes it at
 * request_fault.  rdx, a callee-save register, holds unit meanwhile. */
ML_CODE ml_divide_by_zero
        movl    $1, %eax
        movl    $ML_UNIT, %edx
        xorl    %r10d, %r10d
        idivq   %r10
        jmp     *%rsi
ML_END ml_divide_by_zero

/* Where the fault handler would resume a faulting instruction. */
ML_CODE ml_fault
        jmp     request_fault
ML_END ml_fault

/* Entries that no closure of the runtime holds, and a code of no entry. */
ML_CODE ml_build_literals
        jmp     build_literals_a
ML_END ml_build_literals

ML_CODE ml_poll_return
        jmp     pollh_return_a
ML_END ml_poll_return

ML_CODE ml_poll_resume
        jmp     pollh_resume
ML_END ml_poll_resume

ML_CODE ml_request_99
        movq    $99, FRAME_REQUEST_CODE(%rsp)
        jmp     set_request
ML_END ml_request_99

        .section .note.GNU-stack, "", @progbits
