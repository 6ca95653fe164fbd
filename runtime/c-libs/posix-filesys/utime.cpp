// utime: sets the access and modification times of a file.
#include <sys/time.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

namespace {

// An access time of -1 asks for the current time for both.
constexpr uint64_t Now = ~uint64_t(0);

// Nanoseconds since the epoch, taken unsigned, to the microseconds that
// utimes keeps.
struct timeval ToTimeval(uint64_t ns)
{
    struct timeval tv;
    tv.tv_sec = time_t(ns / 1000000000);
    tv.tv_usec = suseconds_t((ns / 1000) % 1000000);
    return tv;
}

}  // namespace

// (path, atime, mtime)
MLValue _ml_P_FileSys_utime(MLState* msp, MLValue arg)
{
    const char* path = StringChars(RecSel(arg, 0));
    uint64_t atime = WORD_MLtoC(RecSel(arg, 1));
    int status;
    if (atime == Now) {
        status = utimes(path, nullptr);
    } else {
        const struct timeval times[2] = {ToTimeval(atime), ToTimeval(WORD_MLtoC(RecSel(arg, 2)))};
        status = utimes(path, times);
    }
    if (status < 0)
        return RaiseSysError(msp, nullptr, "<utime>");
    return MLUnit;
}
