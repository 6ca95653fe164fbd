// mkTime: the time in nanoseconds of a local broken-down time.  wday and
// yday are not read.  Times before the epoch are refused along with
// mktime's own failures, which it reports as -1.
#include "heap-alloc.h"
#include "ml-exceptions.h"
#include "talvo-date.h"

MLValue _ml_Date_mktime(MLState* msp, MLValue arg)
{
    struct tm tm = TmOfRecord(arg);
    tm.tm_wday = 0;
    tm.tm_yday = 0;
    time_t t = mktime(&tm);
    if (t < 0)
        return RaiseSysError(msp, "Invalid date", "<mktime>");
    // Unsigned, so that a time past 2262, beyond 64 bits of nanoseconds,
    // wraps instead of overflowing.
    Word* w = AllocSmall(msp, DescBoxedWord, 1);
    w[0] = Word(t) * 1000000000u;
    return PtrToML(w);
}
