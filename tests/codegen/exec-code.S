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

        .section .note.GNU-stack, "", @progbits
