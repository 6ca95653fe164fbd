// The functions of the date library "TALVO-Date", in the order of its
// function table, and what they share.  Times cross as 64-bit counts of
// nanoseconds in a BoxedWord; broken-down times as the tm record, nine
// tagged ints: sec, min, hour, mday, mon, year (the full year), wday, yday,
// isdst.
#pragma once

#include <ctime>

#include "ml-base.h"

struct MLState;

MLValue _ml_Date_localOffset(MLState* msp, MLValue arg);         // unit -> int
MLValue _ml_Date_localOffsetForTime(MLState* msp, MLValue arg);  // ns -> int
MLValue _ml_Date_localtime(MLState* msp, MLValue arg);           // ns -> tm
MLValue _ml_Date_gmtime(MLState* msp, MLValue arg);              // ns -> tm
MLValue _ml_Date_mktime(MLState* msp, MLValue arg);              // tm -> ns
MLValue _ml_Date_strftime(MLState* msp, MLValue arg);            // (string * tm) -> string

// UTC minus local time at t, in seconds, as a tagged int; or the raised
// SysErr ("<localoffset>").
MLValue LocalOffset(MLState* msp, time_t t);

// The tm record of a struct tm, at the allocation pointer.
MLValue _ml_alloc_tm(MLState* msp, const struct tm* tm);
// The tm record of a time in nanoseconds as breakDown (localtime_r or
// gmtime_r) gives it; when that fails, SysErr with errno's text raised at
// location.
MLValue BrokenDownTime(MLState* msp, MLValue ns, struct tm* (*breakDown)(const time_t*, struct tm*),
                       const char* location);
// The struct tm of a tm record, with no UTC offset and no zone name;
// false when a field (the year less 1900 for tm_year) does not fit the int
// that struct tm holds it in, or the full year does not fit an int.
bool TmOfRecord(MLValue rec, struct tm* tm);

// The whole seconds of a time in nanoseconds, rounded toward minus
// infinity, so that a time before the epoch stays one.
inline time_t SecondsOfNs(MLValue ns)
{
    constexpr int64_t NsPerSecond = 1000000000;
    int64_t t = int64_t(PtrOf(ns)[0]);
    int64_t s = t / NsPerSecond;
    return time_t(t % NsPerSecond < 0 ? s - 1 : s);
}
