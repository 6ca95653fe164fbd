// localTime: the local broken-down time of a time in nanoseconds.
#include "ml-exceptions.h"
#include "talvo-date.h"

MLValue _ml_Date_localtime(MLState* msp, MLValue arg)
{
    time_t t = SecondsOfNs(arg);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr)
        return RaiseSysError(msp, nullptr, "<localtime>");
    return _ml_alloc_tm(msp, &tm);
}
