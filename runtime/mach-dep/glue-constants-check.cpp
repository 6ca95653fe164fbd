// The numbers that the glue shares with C++ agree: those of
// glue-constants.h with the runtime's own definitions, and the frame
// offsets with MLFrame (whose checks live in ml-frame.h).
#include "glue-constants.h"
#include "heap.h"
#include "ml-base.h"
#include "ml-frame.h"

static_assert(ML_UNIT == MLUnit);
static_assert(DESC_TAG_RECORD == MakeDesc(0, TagRecord));
static_assert(DESC_TAG_ARRAY_DATA == MakeDesc(0, TagArrayData));
static_assert(DESC_TAG_RAW == MakeDesc(0, TagRaw));
static_assert(DESC_TAG_RAW64 == MakeDesc(0, TagRaw64));
static_assert(MakeDesc(1, 0) == (1 << DESC_LEN_SHIFT | 2));
static_assert(DESC_POLY_VEC == DescPolyVec);
static_assert(DESC_STRING == DescString);
static_assert(DESC_POLY_ARR == DescPolyArr);
static_assert(DESC_WORD8_ARR == DescWord8Arr);
static_assert(DESC_REAL_ARR == DescRealArr);
static_assert(DESC_BOXED_REAL == DescBoxedReal);
static_assert(INLINE_ALLOC_LIMIT == SmallObjMaxWords);
// The largest inline sequence (descriptor, 511 data words, 3-word header),
// written after a passed limit test, stays inside the allocation space.
static_assert(WordSzB * (1 + (INLINE_ALLOC_LIMIT - 1) + 3) <= AllocSlopSzB);
