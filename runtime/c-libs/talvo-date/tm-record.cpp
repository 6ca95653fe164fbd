// The tm record, ML's side of struct tm: the same nine fields with the full
// year in place of the years since 1900.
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

// Each field is taken as a C int.
struct tm TmOfRecord(MLValue rec)
{
    auto field = [rec](int i) { return int(INT_MLtoC(RecSel(rec, i))); };
    struct tm tm = {};
    tm.tm_sec = field(0);
    tm.tm_min = field(1);
    tm.tm_hour = field(2);
    tm.tm_mday = field(3);
    tm.tm_mon = field(4);
    tm.tm_year = field(5) - TmYearBase;
    tm.tm_wday = field(6);
    tm.tm_yday = field(7);
    tm.tm_isdst = field(8);
    return tm;
}
