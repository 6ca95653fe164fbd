#include "read-vector.h"

#include <cerrno>
#include <cstring>

#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"

namespace {

// String data: the bytes and at least one zero byte after them.
size_t DataWordsFor(size_t count) { return count / WordSzB + 1; }

}  // namespace

ReadVectorBuf NewReadVectorBuf(MLState* msp, uint64_t n)
{
    uint64_t max = msp->heap->allocSzB;
    size_t cut = size_t(n < max ? n : max);
    MLValue raw = ML_AllocRaw(msp, DataWordsFor(cut));
    return {raw, PtrOf<unsigned char>(raw), cut};
}

MLValue ReadVectorResult(MLState* msp, const ReadVectorBuf& buf, ssize_t count)
{
    if (count <= 0) {
        int err = errno;
        ML_ShrinkRaw(msp, buf.raw, 0);
        errno = err;
        return StaticValue(_ML_string0);
    }
    size_t words = DataWordsFor(size_t(count));
    memset(buf.bytes + count, 0, words * WordSzB - size_t(count));
    ML_ShrinkRaw(msp, buf.raw, words);
    return AllocSeqHeader(msp, DescString, PtrOf(buf.raw), size_t(count));
}
