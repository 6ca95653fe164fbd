/* ML code written by hand for the execution tests, to the glue's register
 * and frame contract (tests/glue/ml-code-macros.h). */
#include "ml-code-macros.h"

        .text

/* (g, x) -> (rdi, r14, r15, rbx, rcx, rdx, rbp, rsi = our label) as g
 * leaves them when it returns to us.  g is entered with a known value in
 * every one of the ten registers: link g's code, closure g, continuation
 * our own label, argument x, a store-list cell of our own in r15, the
 * limit 8 bytes lower than it was, and in the three callee-saves the
 * allocation, limit and store-list pointers of the jump.  Raw words come
 * back disguised; the last field is a bool.  Our own continuation waits
 * in the var slot meanwhile. */
ML_CODE cgx_registers_through
        movq    %rsi, FRAME_VAR_PTR(%rsp)
        movq    (%rbp), %r9
        movq    8(%rbp), %rbp
        movq    (%r9), %r8
        /* The cell names a word of the allocation space, which the
         * collector skips. */
        movq    %rdi, (%rdi)
        movq    %r15, 8(%rdi)
        movq    %rdi, %r15
        addq    $16, %rdi
        subq    $8, %r14
        movq    %rdi, %rbx
        DISGUISE %rbx
        movq    %r14, %rcx
        DISGUISE %rcx
        movq    %r15, %rdx
        DISGUISE %rdx
        leaq    .Lthrough_back(%rip), %rsi
        jmp     *%r8
.Lthrough_back:
        leaq    .Lthrough_back(%rip), %r10
        movl    $1, %eax
        movl    $3, %r11d
        cmpq    %r10, %rsi
        cmove   %r11, %rax
        movq    %rdi, %r10
        DISGUISE %r10
        movq    %r14, %r11
        DISGUISE %r11
        movq    %r15, %r12
        DISGUISE %r12
        movq    FRAME_VAR_PTR(%rsp), %rsi
        movq    $ML_UNIT, FRAME_VAR_PTR(%rsp)
        RETURN_TUPLE 8, %r10, %r11, %r12, %rbx, %rcx, %rdx, %rbp, %rax
ML_END cgx_registers_through

/* (g, x) -> (false, g x) when g returns, (true, packet) when it raises.
 * Its handler's closure {code, continuation, outer handler} keeps what it
 * needs, so g may change every register before it raises (ml_catch keeps
 * its continuation in a callee-save register); the outer handler is put
 * back either way. */
ML_CODE cgx_catch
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
ML_END cgx_catch

        .section .note.GNU-stack, "", @progbits
