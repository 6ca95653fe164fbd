/* The demo world: four units, each booted from a bin file of its own.
 *
 *   bind  imports RunVec.bind_cfun and RunVec.callc from the runtime's
 *         unit, binds two functions of a C library by name and exports
 *         {callc, first function, second function}.
 *   say   imports {callc, debug} from bind, prints its lines and exports
 *         them.
 *   gen   imports {callc, bind_cfun} from the runtime's unit and debug
 *         from bind; compiles the CFG pickle among its literals with
 *         "CodeGen"."generate", makes the code a code object and a closure
 *         ("mkCodeObj", "mkExec"), runs it and prints its result; exports
 *         a closure that runs it and prints again.
 *   main  imports {callc, debug, exportHeap} from bind, the lines of say
 *         and gen's closure; writes the world's heap image and prints what
 *         it sees: the booting process goes on with false, a process
 *         started from the image resumes right here with true, prints
 *         say's lines again and runs gen's closure, whose generated code
 *         came with the image.
 *
 * Each unit is one section, taken out of the assembled object as bytes, so
 * it refers to nothing outside its section.  A unit is entered as an ML
 * function applied to its import record R (the imports in order, then the
 * literals in the last field) and passes its result to the continuation.
 * The continuation is contReg together with the three callee-save
 * registers, which a unit must hand back as it found them (booting parks
 * its own state in them), so a unit first saves all four in a record K.
 * Across the glue's requests only the ML registers keep their values: R
 * waits in rcx, K in rdx, a loop index or a value in rbx, all of them
 * valid ML values (rbx holds a tagged integer or a heap value). */
#include "ml-code-macros.h"

#define ML_TRUE 3
#define ML_INT_0 1

/* A label whose address ML code holds as a value (a continuation, or the
 * code of a closure): aligned to a word, so that the collector takes the
 * address for a pointer and keeps the code object that it points into.
 * The padding follows a jump and is never run. */
        .macro CODE_LABEL name
        .p2align 3
\name\():
        .endm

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
 * `callc` (0(%rcx) unless given); goes on at `next` with its result in
 * rbp. */
        .macro CALL_C row, arg, next, callc=0(%rcx)
        movq    \row, %r10
        movq    \arg, %r11
        PAIR    %r10, %r11
        APPLY   \callc, \next
        .endm

/* The row of the C function named by the strings `lib` and `fn`, bound
 * through the bind_cfun closure at `bind`; goes on at `next` with it in
 * rbp. */
        .macro BIND lib, fn, bind, next
        movq    \lib, %r10
        movq    \fn, %r11
        PAIR    %r10, %r11
        APPLY   \bind, \next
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
        .p2align 3
2:
        addq    $2, %rbx
        jmp     1b
        .endm

/* A function's entry: K := {contReg, rbx, rcx, rdx} into rdx, then
 * `env` into rcx. */
        .macro FN_ENTER env
        movq    $((4 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %rsi, 8(%rdi)
        movq    %rbx, 16(%rdi)
        movq    %rcx, 24(%rdi)
        movq    %rdx, 32(%rdi)
        leaq    8(%rdi), %rdx
        addq    $40, %rdi
        movq    \env, %rcx
        .endm

/* The unit's entry: K into rdx, R into rcx. */
        .macro UNIT_ENTER
        FN_ENTER %rbp
        .endm

/* `out` := the ML string of the ML integer in rbp in decimal, built at
 * the allocation pointer: three words of data (20 digits, a sign and the
 * terminating zero byte fit), then the header.  The divisions take rdx,
 * which waits in xmm0; rax and r10 to r13 are scratch. */
        .macro DECIMAL out
        movq    %rdx, %xmm0
        movq    %rbp, %rax
        sarq    $1, %rax
        movq    %rax, %r10              /* |n| */
        xorl    %r13d, %r13d            /* the length, from the sign */
        testq   %rax, %rax
        jns     1f
        negq    %r10
        movl    $1, %r13d
1:
        movl    $10, %r12d
        movq    %r10, %rax
2:
        xorl    %edx, %edx
        divq    %r12
        incq    %r13
        testq   %rax, %rax
        jnz     2b
        movq    $((3 << DESC_LEN_SHIFT) | DESC_TAG_RAW), (%rdi)
        movq    $0, 8(%rdi)
        movq    $0, 16(%rdi)
        movq    $0, 24(%rdi)
        leaq    8(%rdi,%r13), %r11      /* past the last digit */
        movq    %r10, %rax
3:
        xorl    %edx, %edx
        divq    %r12
        addb    $'0', %dl
        decq    %r11
        movb    %dl, (%r11)
        testq   %rax, %rax
        jnz     3b
        testq   %rbp, %rbp
        jns     4f
        movb    $'-', 8(%rdi)
4:
        movq    $DESC_STRING, 32(%rdi)
        leaq    8(%rdi), %r11
        movq    %r11, 40(%rdi)
        leaq    1(%r13,%r13), %r11
        movq    %r11, 48(%rdi)
        leaq    40(%rdi), \out
        addq    $56, %rdi
        movq    %xmm0, %rdx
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
        CODE_LABEL .Lbind_a
        movq    %rbp, %rbx
        movq    16(%rcx), %rax
        movq    (%rax), %r10
        movq    16(%rax), %r11
        PAIR    %r10, %r11
        APPLY   0(%rcx), .Lbind_b
        CODE_LABEL .Lbind_b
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
        CODE_LABEL .Lsay_done
        movq    16(%rcx), %rbp
        UNIT_RETURN
ML_END world_say

/* R = {callc, bind_cfun, debug, L}, the literals
 * L = {"CodeGen", "generate", "TALVO-RunT", "mkCodeObj", "mkExec", pickle,
 *      source name, argument, text before the result, text after it,
 *      text for a runtime without the code generator}.
 * The closure that gen exports and runs once is S = {show, callc, debug,
 * L, G}, where G is mkExec's closure over the generated code: show applies
 * G to L's argument and prints the texts around the result.  In a runtime
 * built without the code generator, "generate" is not bound; S then only
 * prints the last text. */
#define GEN_LIT(i) (8 * (i))
        .section .text.world_gen, "ax", @progbits
ML_CODE world_gen
        UNIT_ENTER
        movq    24(%rcx), %rax
        BIND    GEN_LIT(0)(%rax), GEN_LIT(1)(%rax), 8(%rcx), .Lgen_bound
        CODE_LABEL .Lgen_bound
        cmpq    $ML_UNIT, %rbp
        je      .Lgen_missing
        /* generate (source name, pickle): the pair (code, 0) */
        movq    %rbp, %rbx
        movq    24(%rcx), %rax
        movq    GEN_LIT(6)(%rax), %r10
        movq    GEN_LIT(5)(%rax), %r11
        PAIR    %r10, %r11
        CALL_C  %rbx, %rbp, .Lgen_generated
        CODE_LABEL .Lgen_generated
        movq    (%rbp), %rbx
        movq    24(%rcx), %rax
        BIND    GEN_LIT(2)(%rax), GEN_LIT(3)(%rax), 8(%rcx), .Lgen_bound_mk
        CODE_LABEL .Lgen_bound_mk
        CALL_C  %rbp, %rbx, .Lgen_code_object
        CODE_LABEL .Lgen_code_object
        movq    %rbp, %rbx
        movq    24(%rcx), %rax
        BIND    GEN_LIT(2)(%rax), GEN_LIT(4)(%rax), 8(%rcx), .Lgen_bound_exec
        CODE_LABEL .Lgen_bound_exec
        /* mkExec (code object, 0) */
        movq    %rbp, %r12
        PAIR    %rbx, $ML_INT_0
        CALL_C  %r12, %rbp, .Lgen_closure
        CODE_LABEL .Lgen_closure
        leaq    .Lgen_show(%rip), %r10
.Lgen_export:
        /* S := {r10, callc, debug, L, rbp} */
        movq    $((5 << DESC_LEN_SHIFT) | DESC_TAG_RECORD), (%rdi)
        movq    %r10, 8(%rdi)
        movq    0(%rcx), %r11
        movq    %r11, 16(%rdi)
        movq    16(%rcx), %r11
        movq    %r11, 24(%rdi)
        movq    24(%rcx), %r11
        movq    %r11, 32(%rdi)
        movq    %rbp, 40(%rdi)
        leaq    8(%rdi), %rbx
        addq    $48, %rdi
        movq    $ML_UNIT, %rbp
        APPLY   %rbx, .Lgen_shown
        CODE_LABEL .Lgen_shown
        movq    %rbx, %rbp
        UNIT_RETURN
.Lgen_missing:
        leaq    .Lgen_show_missing(%rip), %r10
        movq    $ML_UNIT, %rbp
        jmp     .Lgen_export

/* show, applied to unit with S as its closure, which goes into rcx. */
        CODE_LABEL .Lgen_show
        FN_ENTER CLOSURE_REG
        movq    24(%rcx), %rax
        movq    GEN_LIT(7)(%rax), %rbp
        APPLY   32(%rcx), .Lgen_ran
        CODE_LABEL .Lgen_ran
        DECIMAL %rbx
        movq    24(%rcx), %rax
        CALL_C  16(%rcx), GEN_LIT(8)(%rax), .Lgen_said_before, 8(%rcx)
        CODE_LABEL .Lgen_said_before
        CALL_C  16(%rcx), %rbx, .Lgen_said_result, 8(%rcx)
        CODE_LABEL .Lgen_said_result
        movq    24(%rcx), %rax
        CALL_C  16(%rcx), GEN_LIT(9)(%rax), .Lgen_said_after, 8(%rcx)
        CODE_LABEL .Lgen_said_after
        movq    $ML_UNIT, %rbp
        UNIT_RETURN

/* show without the code generator. */
        CODE_LABEL .Lgen_show_missing
        FN_ENTER CLOSURE_REG
        movq    24(%rcx), %rax
        CALL_C  16(%rcx), GEN_LIT(10)(%rax), .Lgen_said_missing, 8(%rcx)
        CODE_LABEL .Lgen_said_missing
        movq    $ML_UNIT, %rbp
        UNIT_RETURN
ML_END world_gen

/* R = {callc, debug, exportHeap, say's lines, gen's closure,
 *      {image name, message when exported, message when resumed}}. */
        .section .text.world_main, "ax", @progbits
ML_CODE world_main
        UNIT_ENTER
        movq    40(%rcx), %rax
        CALL_C  16(%rcx), (%rax), .Lmain_exported
        CODE_LABEL .Lmain_exported
        cmpq    $ML_TRUE, %rbp
        je      .Lmain_resumed
        movq    40(%rcx), %rax
        CALL_C  8(%rcx), 8(%rax), .Lmain_done
        CODE_LABEL .Lmain_resumed
        movq    40(%rcx), %rax
        CALL_C  8(%rcx), 16(%rax), .Lmain_again
        CODE_LABEL .Lmain_again
        SAY_LINES 24, .Lmain_generated
        CODE_LABEL .Lmain_generated
        movq    $ML_UNIT, %rbp
        APPLY   32(%rcx), .Lmain_done
        CODE_LABEL .Lmain_done
        movq    $ML_UNIT, %rbp
        UNIT_RETURN
ML_END world_main
