/* The object layouts that the machine glue builds itself, as plain numbers
 * for the assembler.  glue-constants-check.cpp checks them against the
 * runtime's own definitions. */
#ifndef TALVO_GLUE_CONSTANTS_H
#define TALVO_GLUE_CONSTANTS_H

#define ML_UNIT                 1

/* Descriptor tags, shifted into place with the descriptor bits 10. */
#define DESC_TAG_RECORD         0x02
#define DESC_TAG_ARRAY_DATA     0x0e
#define DESC_TAG_RAW            0x12
#define DESC_TAG_RAW64          0x16
#define DESC_LEN_SHIFT          7

/* Sequence headers and the boxed real. */
#define DESC_POLY_VEC           0x6
#define DESC_STRING             0x86
#define DESC_POLY_ARR           0xa
#define DESC_WORD8_ARR          0x8a
#define DESC_REAL_ARR           0x30a
#define DESC_BOXED_REAL         0x96

/* Sequences of fewer data words or elements than this are built inline. */
#define INLINE_ALLOC_LIMIT      512

#endif
