// mkTime: the time in nanoseconds of a local broken-down time.  wday and
// yday are not read.  Refused with "Invalid date": a record whose fields
// struct tm cannot hold, mktime's own failures (which it reports as -1),
// times before the epoch, and times past April 2262, which 64 bits of
// nanoseconds cannot count.
#include <cstdint>

#include "heap-alloc.h"
#include "ml-exceptions.h"
#include "talvo-date.h"

namespace {

constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t MaxSeconds = INT64_MAX / NsPerSecond;

}  // namespace

MLValue _ml_Date_mktime(MLState* msp, MLValue arg)
{
    struct tm tm;
    if (!TmOfRecord(arg, &tm))
        return RaiseSysError(msp, "Invalid date", "<mktime>");
    tm.tm_wday = 0;
    tm.tm_yday = 0;
    time_t t = mktime(&tm);
    if (t < 0 || t > MaxSeconds)
        return RaiseSysError(msp, "Invalid date", "<mktime>");
    Word* w = AllocSmall(msp, DescBoxedWord, 1);
    w[0] = Word(t * NsPerSecond);
    return PtrToML(w);
}
