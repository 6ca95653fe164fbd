// fcntl_gfl: the file-status flags and the access mode, as (flags, mode).
#include <fcntl.h>

#include "cfun-values.h"
#include "heap-alloc.h"
#include "ml-exceptions.h"
#include "posix-io.h"

namespace {

constexpr uint64_t AccessModeBits = 3;
constexpr uint64_t FlagBits = 0x7FFFFFFC;
// The kernel reports that every file of a 64-bit process is opened with
// large-file support (0x8000), although the C library's O_LARGEFILE is 0
// here and no ML code set it: cleared, so that flags read back as set.
constexpr uint64_t KernelLargeFile = 0x8000;

}  // namespace

MLValue _ml_P_IO_fcntl_gfl(MLState* msp, MLValue arg)
{
    int result = fcntl(int(INT_MLtoC(arg)), F_GETFL);
    if (result < 0)
        return RaiseSysError(msp, nullptr, "<fcntl_gfl>");
    uint64_t bits = uint64_t(result);
    MLValue flags = WORD_CtoML(msp, bits & FlagBits & ~KernelLargeFile);
    MLValue mode = WORD_CtoML(msp, bits & AccessModeBits);
    Word* pair = AllocSmall(msp, DescPair, 2);
    pair[0] = flags;
    pair[1] = mode;
    return PtrToML(pair);
}
