// read: up to n bytes from a descriptor, as a new byte vector.
#include <cstring>
#include <unistd.h>

#include "byte-range.h"
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "posix-io.h"

namespace {

size_t WordsFor(size_t nBytes) { return (nBytes + WordSzB - 1) / WordSzB; }

}  // namespace

// (descriptor, n).  Without data (n = 0, end of file) the result is the
// empty string; n = 0 reads nothing, whatever the descriptor.
MLValue _ml_P_IO_read(MLState* msp, MLValue arg)
{
    int fd = int(INT_MLtoC(RecSel(arg, 0)));
    int64_t n = INT_MLtoC(RecSel(arg, 1));
    if (n < 0)
        return RaiseBadRange(msp, "<read>");
    if (n == 0)
        return StaticValue(_ML_string0);

    MLValue obj = ML_AllocRaw(msp, WordsFor(size_t(n)));
    char* data = PtrOf<char>(obj);
    ssize_t got = read(fd, data, size_t(n));
    if (got < 0)
        return RaiseSysError(msp, nullptr, "<read>");
    if (got == 0)
        return StaticValue(_ML_string0);
    size_t words = WordsFor(size_t(got));
    // The rest of the last word would otherwise keep old heap bytes, which
    // images and blasts would carry.
    memset(data + got, 0, words * WordSzB - size_t(got));
    if (got < n)
        ML_ShrinkRaw(msp, obj, words);
    return AllocSeqHeader(msp, DescString, PtrOf(obj), size_t(got));
}
