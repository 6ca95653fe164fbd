/* ML code for the signal tests, to the glue's register and frame contract
 * (ml-code-macros.h). */
#include "ml-code-macros.h"

        .text

/* Sends the signal whose tagged number is at \off(%rbp) (none for 0) to
 * this thread, keeping every ML register. */
        .macro SEND_SIG off
        movq    \off(%rbp), %rax
        sarq    $1, %rax
        jz      1f
        pushq   %rdi
        pushq   %rsi
        pushq   %rdx
        pushq   %rcx
        pushq   %rax
        movl    $39, %eax               /* getpid */
        syscall
        pushq   %rax
        movl    $186, %eax              /* gettid */
        syscall
        movq    %rax, %rsi
        popq    %rdi
        popq    %rdx
        movl    $234, %eax              /* tgkill(pid, tid, sig) */
        syscall
        popq    %rcx
        popq    %rdx
        popq    %rsi
        popq    %rdi
1:
        .endm

/* The ML signal handler, as the closure {code, log} where log is the data
 * of an array of integers: log[0] the number of calls, log[1] the sum of
 * the counts delivered, log[2 + 2i] and log[3 + 2i] the code and count of
 * call i (for the first LOG_PAIRS calls).  Returns the continuation it was
 * given, so the interrupted code resumes. */
#define LOG_PAIRS 6
ML_CODE sigt_log_handler
        movq    8(%r9), %r10
        movq    (%r10), %r11
        sarq    $1, %r11
        cmpq    $LOG_PAIRS, %r11
        jae     1f
        shlq    $4, %r11
        addq    %r10, %r11
        movq    (%rbp), %rax
        movq    %rax, 16(%r11)
        movq    8(%rbp), %rax
        movq    %rax, 24(%r11)
1:      addq    $2, (%r10)
        movq    8(%rbp), %rax
        subq    $1, %rax
        addq    %rax, 8(%r10)
        movq    16(%rbp), %rbp
        jmp     *%rsi
ML_END sigt_log_handler

/* (n, s1, s2, s3) -> (203, 205, rdx, linkReg, arg): sends the signals s1 to
 * s3 to itself, then makes n heap-limit tests without allocating, with
 * known values in the callee-save registers and the loop count in rdx. */
ML_CODE sigt_spin
        SEND_SIG 8
        SEND_SIG 16
        SEND_SIG 24
        movq    (%rbp), %rdx
        movq    $203, %rbx
        movq    $205, %rcx
2:      cmpq    %r14, %rdi
        jbe     3f
        call    *FRAME_CALL_GC(%rsp)
3:      subq    $2, %rdx
        cmpq    $1, %rdx
        jg      2b
        RETURN_TUPLE 5, %rbx, %rcx, %rdx, %r8, %rbp
ML_END sigt_spin

/* n -> the list [0, 1, ..., n-1] built one cell at a time, each after a
 * heap-limit test, so that signals arriving meanwhile are delivered. */
ML_CODE sigt_build_list
        movq    %rbp, %rdx
        movq    $1, %rbx                /* the list so far */
1:      cmpq    $1, %rdx
        jle     3f
        cmpq    %r14, %rdi
        jbe     2f
        call    *FRAME_CALL_GC(%rsp)
2:      subq    $2, %rdx
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %rdx, 8(%rdi)
        movq    %rbx, 16(%rdi)
        leaq    8(%rdi), %rbx
        addq    $24, %rdi
        jmp     1b
3:      movq    %rbx, %rbp
        movl    $1, %ebx
        jmp     *%rsi
ML_END sigt_build_list

/* (n, callc, row, k) -> the list [r(0), ..., r(n-1)], passed to the
 * continuation k, where r(i) is the result of the C function of row applied
 * to i, called through the closure callc (RunVec.callc); a heap-limit test
 * before each allocation.  The ten registers are all in use across the
 * calls, so the continuation comes in the argument. */
ML_CODE sigt_call_loop
        movq    (%rbp), %rdx            /* tagged count */
        movq    %rbp, %rcx              /* the argument, kept for callc and row */
        movq    $1, %rbx                /* the list so far */
1:      cmpq    $1, %rdx
        jle     4f
        cmpq    %r14, %rdi
        jbe     2f
        call    *FRAME_CALL_GC(%rsp)
2:      subq    $2, %rdx
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    16(%rcx), %rax
        movq    %rax, 8(%rdi)
        movq    %rdx, 16(%rdi)
        leaq    8(%rdi), %rbp
        addq    $24, %rdi
        movq    8(%rcx), %r9
        movq    (%r9), %r8
        leaq    .Lcall_back(%rip), %rsi
        jmp     *%r8
.Lcall_back:
        cmpq    %r14, %rdi
        jbe     3f
        call    *FRAME_CALL_GC(%rsp)
3:      movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %rbp, 8(%rdi)
        movq    %rbx, 16(%rdi)
        leaq    8(%rdi), %rbx
        addq    $24, %rdi
        jmp     1b
4:      movq    %rbx, %rbp
        movl    $1, %ebx
        movq    24(%rcx), %rsi
        movl    $1, %ecx
        jmp     *%rsi
ML_END sigt_call_loop

/* d -> 100 div d, by idiv: a zero d faults. */
ML_CODE sigt_divide
        movq    %rbp, %r10
        sarq    $1, %r10
        movl    $100, %eax
        cqto
        idivq   %r10
        leaq    1(%rax,%rax), %rbp
        movl    $1, %edx
        jmp     *%rsi
ML_END sigt_divide

        .section .note.GNU-stack, "", @progbits
