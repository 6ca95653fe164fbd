/* The code of the units that the boot tests load from bin files.  Each unit
 * is one section of its own, taken out of the assembled object as bytes,
 * so it must not refer to anything outside its section: every jump is to
 * a label of the same unit.
 *
 * A unit is entered as an ML function applied to its import record R: the
 * imported values in order, then the literals in the last field.  It passes
 * its result to the continuation in rsi; booting publishes that result.
 * These units find R's last field through R's descriptor, which a record
 * of two fields loses when a collection moves it into a pair arena: the
 * tests give them no import record of two fields. */
#include "ml-code-macros.h"

/* dst := the last field of the record in rec. */
        .macro LAST_FIELD rec, dst
        movq    -8(\rec), \dst
        shrq    $DESC_LEN_SHIFT, \dst
        movq    -8(\rec,\dst,8), \dst
        .endm

/* rax := R's last field, the literals. */
        .macro LOAD_LITERALS
        LAST_FIELD %rbp, %rax
        .endm

/* Builds the pair (a, b) at the allocation pointer into rbp. */
        .macro PAIR a, b
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    \a, 8(%rdi)
        movq    \b, 16(%rdi)
        leaq    8(%rdi), %rbp
        addq    $24, %rdi
        .endm

/* R -> its literals. */
        .section .text.boot_unit_literals, "ax", @progbits
ML_CODE boot_unit_literals
        LOAD_LITERALS
        movq    %rax, %rbp
        jmp     *%rsi
ML_END boot_unit_literals

/* With the literals a pair of field numbers (a, b): raises the packet
 * {R[a], R[b], nil}.  R[a] is the identity (its first field is the name
 * that the uncaught-exception message shows), R[b] the argument. */
        .section .text.boot_unit_raise, "ax", @progbits
ML_CODE boot_unit_raise
        LOAD_LITERALS
        movq    (%rax), %r10
        sarq    $1, %r10
        movq    8(%rax), %r11
        sarq    $1, %r11
        movq    (%rbp,%r10,8), %r10
        movq    (%rbp,%r11,8), %r11
        movq    $((3 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %r10, 8(%rdi)
        movq    %r11, 16(%rdi)
        movq    $ML_UNIT, 24(%rdi)
        leaq    8(%rdi), %rbp
        addq    $32, %rdi
        RAISE
ML_END boot_unit_raise

/* Integer overflow as generated code reports it. */
        .section .text.boot_unit_overflow, "ax", @progbits
ML_CODE boot_unit_overflow
        call    *FRAME_RAISE_OVERFLOW(%rsp)
        ud2
ML_END boot_unit_overflow

/* With the literals a count n: builds a list of n cells {i, next}, calling
 * the collector whenever the limit test fails, then walks it.  Returns R
 * when the list has n cells, unit otherwise.  Only ML registers and frame
 * slots hold values across a collection: the list is in closureReg (r9),
 * the count down in the special variable's slot. */
        .section .text.boot_unit_churn, "ax", @progbits
ML_CODE boot_unit_churn
        LOAD_LITERALS
        movq    %rax, FRAME_VAR_PTR(%rsp)
        movq    $ML_UNIT, %r9
.Lchurn_loop:
        cmpq    $ML_UNIT, FRAME_VAR_PTR(%rsp)
        je      .Lchurn_walk
        cmpq    %r14, %rdi
        jbe     .Lchurn_room
        call    *FRAME_CALL_GC(%rsp)
.Lchurn_room:
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    FRAME_VAR_PTR(%rsp), %r10
        movq    %r10, 8(%rdi)
        movq    %r9, 16(%rdi)
        leaq    8(%rdi), %r9
        addq    $24, %rdi
        subq    $2, FRAME_VAR_PTR(%rsp)
        jmp     .Lchurn_loop
.Lchurn_walk:
        LOAD_LITERALS
        sarq    $1, %rax
.Lchurn_next:
        cmpq    $ML_UNIT, %r9
        je      .Lchurn_end
        movq    8(%r9), %r9
        decq    %rax
        jmp     .Lchurn_next
.Lchurn_end:
        testq   %rax, %rax
        jz      .Lchurn_ok
        movq    $ML_UNIT, %rbp
.Lchurn_ok:
        movq    $ML_UNIT, FRAME_VAR_PTR(%rsp)
        jmp     *%rsi
ML_END boot_unit_churn

/* R = {bind_cfun, callc, (library, function, argument)}: binds the C
 * function by its names through RunVec.bind_cfun, calls it through
 * RunVec.callc and returns its result.  R and the continuation wait in
 * the callee-save registers rcx and rdx, which the glue keeps across both
 * requests. */
        .section .text.boot_unit_call_c, "ax", @progbits
ML_CODE boot_unit_call_c
        movq    %rsi, %rdx
        movq    %rbp, %rcx
        LOAD_LITERALS
        movq    (%rax), %r10
        movq    8(%rax), %r11
        PAIR    %r10, %r11
        movq    (%rcx), %r9
        movq    (%r9), %r8
        leaq    .Lcall_c_bound(%rip), %rsi
        jmp     *%r8
.Lcall_c_bound:
        LAST_FIELD %rcx, %rax
        movq    16(%rax), %r10
        PAIR    %rbp, %r10
        movq    8(%rcx), %r9
        movq    (%r9), %r8
        leaq    .Lcall_c_done(%rip), %rsi
        jmp     *%r8
.Lcall_c_done:
        movq    %rdx, %rsi
        movq    $ML_UNIT, %rcx
        movq    $ML_UNIT, %rdx
        jmp     *%rsi
ML_END boot_unit_call_c
