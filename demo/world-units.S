/* The demo world: three units, each booted from a bin file of its own.
 *
 *   bind  imports RunVec.bind_cfun and RunVec.callc from the runtime's
 *         unit, binds two functions of a C library by name and exports
 *         {callc, first function, second function}.
 *   say   imports {callc, debug} from bind, prints its lines and exports
 *         them.
 *   main  imports {callc, debug, exportHeap} from bind and the lines of
 *         say; writes the world's heap image and prints what it sees: the
 *         booting process goes on with false, a process started from the
 *         image resumes right here with true and prints say's lines again.
 *
 * Each unit is one section, taken out of the assembled object as bytes, so
 * it refers to nothing outside its section.  A unit is entered as an ML
 * function applied to its import record R (the imports in order, then the
 * literals in the last field) and passes its result to the continuation.
 * The continuation is contReg together with the three callee-save
 * registers, which a unit must hand back as it found them (booting parks
 * its own state in them), so a unit first saves all four in a record K.
 * Across the glue's requests only the ML registers keep their values: R
 * waits in rcx, K in rdx, a loop index in rbx, all of them valid ML values
 * (rbx holds a tagged integer). */
#include "ml-code-macros.h"

#define ML_TRUE 3

/* rbp := the pair (a, b), built at the allocation pointer.  Every request
 * entry makes its limit test first, so a pair may go past the limit. */
        .macro PAIR a, b
        movq    $((2 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    \a, 8(%rdi)
        movq    \b, 16(%rdi)
        leaq    8(%rdi), %rbp
        addq    $24, %rdi
        .endm

/* Applies the ML closure `fn` (a memory operand) to rbp, going on at
 * `next` with the result in rbp. */
        .macro APPLY fn, next
        movq    \fn, %r9
        movq    (%r9), %r8
        leaq    \next(%rip), %rsi
        jmp     *%r8
        .endm

/* Calls the C function `row` on `arg` through the callc closure at
 * 0(%rcx); goes on at `next` with its result in rbp. */
        .macro CALL_C row, arg, next
        movq    \row, %r10
        movq    \arg, %r11
        PAIR    %r10, %r11
        APPLY   0(%rcx), \next
        .endm

/* Prints every line of the record {n, line 1, ..., line n} found at
 * `lines`(%rcx) with the debug function at 8(%rcx); then goes on at `done`.
 * The index runs in rbx as a tagged integer. */
        .macro SAY_LINES lines, done
        movq    $1, %rbx
1:
        movq    \lines(%rcx), %rax
        cmpq    (%rax), %rbx
        jge     \done
        movq    %rbx, %r11
        sarq    $1, %r11
        movq    8(%rax,%r11,8), %r11
        movq    8(%rcx), %r10
        PAIR    %r10, %r11
        APPLY   0(%rcx), 2f
2:
        addq    $2, %rbx
        jmp     1b
        .endm

/* The unit's entry: K := {contReg, rbx, rcx, rdx} into rdx, R into rcx. */
        .macro UNIT_ENTER
        movq    $((4 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %rsi, 8(%rdi)
        movq    %rbx, 16(%rdi)
        movq    %rcx, 24(%rdi)
        movq    %rdx, 32(%rdi)
        leaq    8(%rdi), %rdx
        addq    $40, %rdi
        movq    %rbp, %rcx
        .endm

/* Passes rbp to the unit's continuation, restored from K. */
        .macro UNIT_RETURN
        movq    (%rdx), %rsi
        movq    8(%rdx), %rbx
        movq    16(%rdx), %rcx
        movq    24(%rdx), %rdx
        jmp     *%rsi
        .endm

/* R = {bind_cfun, callc, {library, function a, function b}}. */
        .section .text.world_bind, "ax", @progbits
ML_CODE world_bind
        UNIT_ENTER
        movq    16(%rcx), %rax
        movq    (%rax), %r10
        movq    8(%rax), %r11
        PAIR    %r10, %r11
        APPLY   0(%rcx), .Lbind_a
.Lbind_a:
        movq    %rbp, %rbx
        movq    16(%rcx), %rax
        movq    (%rax), %r10
        movq    16(%rax), %r11
        PAIR    %r10, %r11
        APPLY   0(%rcx), .Lbind_b
.Lbind_b:
        movq    8(%rcx), %r10
        movq    $((3 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %r10, 8(%rdi)
        movq    %rbx, 16(%rdi)
        movq    %rbp, 24(%rdi)
        leaq    8(%rdi), %rbp
        addq    $32, %rdi
        UNIT_RETURN
ML_END world_bind

/* R = {callc, debug, {n, line 1, ..., line n}}. */
        .section .text.world_say, "ax", @progbits
ML_CODE world_say
        UNIT_ENTER
        SAY_LINES 16, .Lsay_done
.Lsay_done:
        movq    16(%rcx), %rbp
        UNIT_RETURN
ML_END world_say

/* R = {callc, debug, exportHeap, say's lines,
 *      {image name, message when exported, message when resumed}}. */
        .section .text.world_main, "ax", @progbits
ML_CODE world_main
        UNIT_ENTER
        movq    32(%rcx), %rax
        CALL_C  16(%rcx), (%rax), .Lmain_exported
.Lmain_exported:
        cmpq    $ML_TRUE, %rbp
        je      .Lmain_resumed
        movq    32(%rcx), %rax
        CALL_C  8(%rcx), 8(%rax), .Lmain_done
.Lmain_resumed:
        movq    32(%rcx), %rax
        CALL_C  8(%rcx), 16(%rax), .Lmain_again
.Lmain_again:
        SAY_LINES 24, .Lmain_done
.Lmain_done:
        movq    $ML_UNIT, %rbp
        UNIT_RETURN
ML_END world_main
