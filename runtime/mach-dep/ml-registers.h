/* The ML registers: the machine register that holds each MLState field
 * while ML code runs, as assembler operands for the glue and for ML code
 * written by hand.  The ten are the argument registers of calling
 * convention 21 in its order (llvm-patch/, RDI R14 R15 R8 R9 RSI RBX RCX
 * RDX RBP), which are the MLState fields from allocPtr to argReg in the
 * order of the record, leaving out exnPtr and varPtr, which live in frame
 * slots.  The code generator assigns the same registers through the
 * convention; a change here is a change of the convention.
 *
 * LIMIT_PTR is the only one that an operating-system signal handler
 * writes (to zero, in the interrupted context), which is why the
 * convention never allocates it to a temporary.  Everything else, rax, r10
 * to r13 and the vector registers, is scratch. */
#ifndef TALVO_ML_REGISTERS_H
#define TALVO_ML_REGISTERS_H

#define ALLOC_PTR       %rdi
#define LIMIT_PTR       %r14
#define STORE_PTR       %r15
#define LINK_REG        %r8
#define CLOSURE_REG     %r9
#define CONT_REG        %rsi
#define CALLEE_SAVE0    %rbx
#define CALLEE_SAVE1    %rcx
#define CALLEE_SAVE2    %rdx
#define ARG_REG         %rbp

#endif
