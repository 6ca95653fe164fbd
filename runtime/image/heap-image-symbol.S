// The image linked into the program.  This one-word zero definition is weak:
// an object that defines talvo_heap_image over a real image replaces it at
// link time, and the reader takes zero as "no image".
    .section .rodata
    .weak talvo_heap_image
    .type talvo_heap_image, @object
    .p2align 3
talvo_heap_image:
    .quad 0
    .size talvo_heap_image, 8

    .section .note.GNU-stack, "", @progbits
