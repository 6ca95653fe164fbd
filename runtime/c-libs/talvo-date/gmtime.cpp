// gmTime: the UTC broken-down time of a time in nanoseconds.
#include "ml-exceptions.h"
#include "talvo-date.h"

MLValue _ml_Date_gmtime(MLState* msp, MLValue arg)
{
    time_t t = SecondsOfNs(arg);
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr)
        return RaiseSysError(msp, nullptr, "<gmtime>");
    return _ml_alloc_tm(msp, &tm);
}
