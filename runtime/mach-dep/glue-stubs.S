/* Stand-ins for the machine-glue entries that the runtime's static closures
 * and continuations refer to.  The glue itself is not written yet: entering
 * any of these stops the process with the entry's name, so that nothing runs
 * on as if ML code had been served. */

        .macro GLUE_STUB name
        .text
        .globl  \name
        .type   \name, @function
        .p2align 3
\name:
        leaq    .Lname_\name(%rip), %rdi
        jmp     .Lmissing
        .size   \name, . - \name
        .section .rodata.str1.1, "aMS", @progbits, 1
.Lname_\name:
        .asciz  "\name"
        .endm

        GLUE_STUB array_a
        GLUE_STUB bind_cfun_a
        GLUE_STUB callc_a
        GLUE_STUB create_b_a
        GLUE_STUB create_r_a
        GLUE_STUB create_s_a
        GLUE_STUB create_v_a
        GLUE_STUB floor_a
        GLUE_STUB logb_a
        GLUE_STUB scalb_a
        GLUE_STUB unlock_a
        GLUE_STUB handle_a
        GLUE_STUB return_a
        GLUE_STUB sigh_return_a

        .text
        .globl  try_lock_a
        .type   try_lock_a, @function
        .set    try_lock_a, unlock_a

/* ML code keeps no C stack alignment: align before the call, which does not
 * return. */
        .p2align 3
.Lmissing:
        andq    $-16, %rsp
        call    GlueEntryMissing@PLT
        ud2

        .section .note.GNU-stack, "", @progbits
