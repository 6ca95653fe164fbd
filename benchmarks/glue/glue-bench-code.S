/* Loops in ML code for the glue benchmark, to the glue's contract.  Each
 * takes its count as a tagged integer and keeps it in rbx, which requests
 * and collections preserve; each returns unit. */
#include "ml-code-macros.h"

        .text

/* (g, x, n) -> applies g to x n times; the closure stays in varPtr, x in
 * rcx and our continuation in rdx. */
ML_CODE bench_apply_loop
        movq    (%rbp), %r10
        movq    %r10, FRAME_VAR_PTR(%rsp)
        movq    8(%rbp), %rcx
        movq    16(%rbp), %rbx
        movq    %rsi, %rdx
.Lapply_next:
        cmpq    $1, %rbx
        je      .Lapply_done
        subq    $2, %rbx
        movq    FRAME_VAR_PTR(%rsp), %r9
        movq    (%r9), %r8
        movq    %rcx, %rbp
        leaq    .Lapply_next(%rip), %rsi
        jmp     *%r8
.Lapply_done:
        movq    %rdx, %rsi
        movq    $ML_UNIT, %rbp
        jmp     *%rsi
ML_END bench_apply_loop

/* n -> calls the collector entry n times. */
ML_CODE bench_gc_loop
        movq    %rbp, %rbx
.Lgc_next:
        cmpq    $1, %rbx
        je      .Lgc_done
        subq    $2, %rbx
        call    *FRAME_CALL_GC(%rsp)
        jmp     .Lgc_next
.Lgc_done:
        movq    $ML_UNIT, %rbp
        jmp     *%rsi
ML_END bench_gc_loop

/* (w, n) -> writes n objects of a descriptor, w data words and a 3-word
 * header, as generated code would, with a limit test before each. */
ML_CODE bench_plain_alloc_loop
        movq    (%rbp), %rcx
        movq    8(%rbp), %rbx
.Lplain_next:
        cmpq    $1, %rbx
        je      .Lplain_done
        subq    $2, %rbx
        cmpq    %r14, %rdi
        jb      .Lplain_room
        call    *FRAME_CALL_GC(%rsp)
.Lplain_room:
        movq    %rcx, %rax
        sarq    $1, %rax
        movq    %rax, %r11
        shlq    $DESC_LEN_SHIFT, %r11
        orq     $DESC_TAG_RAW, %r11
        movq    %r11, (%rdi)
        leaq    8(%rdi), %r12
        xorl    %r11d, %r11d
.Lplain_fill:
        movq    $0, (%r12,%r11,8)
        incq    %r11
        cmpq    %rax, %r11
        jb      .Lplain_fill
        leaq    (%r12,%rax,8), %rdi
        movq    $DESC_STRING, (%rdi)
        movq    %r12, 8(%rdi)
        movq    %rcx, 16(%rdi)
        addq    $24, %rdi
        jmp     .Lplain_next
.Lplain_done:
        movq    $ML_UNIT, %rbp
        jmp     *%rsi
ML_END bench_plain_alloc_loop

        .section .note.GNU-stack, "", @progbits
