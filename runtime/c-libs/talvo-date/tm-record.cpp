// The tm record, ML's side of struct tm: the same nine fields with the full
// year in place of the years since 1900.
#include <climits>

#include "heap-alloc.h"
#include "ml-exceptions.h"
#include "talvo-date.h"

namespace {

constexpr int TmFields = 9;
constexpr int TmYearBase = 1900;

}  // namespace

MLValue _ml_alloc_tm(MLState* msp, const struct tm* tm)
{
    Word* r = AllocSmall(msp, MakeDesc(TmFields, TagRecord), TmFields);
    r[0] = INT_CtoML(tm->tm_sec);
    r[1] = INT_CtoML(tm->tm_min);
    r[2] = INT_CtoML(tm->tm_hour);
    r[3] = INT_CtoML(tm->tm_mday);
    r[4] = INT_CtoML(tm->tm_mon);
    r[5] = INT_CtoML(int64_t(tm->tm_year) + TmYearBase);
    r[6] = INT_CtoML(tm->tm_wday);
    r[7] = INT_CtoML(tm->tm_yday);
    r[8] = INT_CtoML(tm->tm_isdst);
    return PtrToML(r);
}

MLValue BrokenDownTime(MLState* msp, MLValue ns, struct tm* (*breakDown)(const time_t*, struct tm*),
                       const char* location)
{
    time_t t = SecondsOfNs(ns);
    struct tm tm;
    if (breakDown(&t, &tm) == nullptr)
        return RaiseSysError(msp, nullptr, location);
    return _ml_alloc_tm(msp, &tm);
}

// Each field is read in 64 bits, and the year less 1900 computed there, so
// that no value from ML code is truncated into a different date or
// overflows on the way into the int fields.  The full year must fit an int
// as well: strftime adds 1900 back to tm_year in an int.
bool TmOfRecord(MLValue rec, struct tm* tm)
{
    int64_t f[TmFields];
    for (int i = 0; i < TmFields; i++) f[i] = INT_MLtoC(RecSel(rec, i));
    for (int64_t v : f)
        if (v < INT_MIN || v > INT_MAX) return false;
    f[5] -= TmYearBase;   // less 1900, it can only fall below an int
    if (f[5] < INT_MIN) return false;
    *tm = {};
    tm->tm_sec = int(f[0]);
    tm->tm_min = int(f[1]);
    tm->tm_hour = int(f[2]);
    tm->tm_mday = int(f[3]);
    tm->tm_mon = int(f[4]);
    tm->tm_year = int(f[5]);
    tm->tm_wday = int(f[6]);
    tm->tm_yday = int(f[7]);
    tm->tm_isdst = int(f[8]);
    return true;
}
