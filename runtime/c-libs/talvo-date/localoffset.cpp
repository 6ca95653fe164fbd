// localOffset and localOffsetForTime: UTC minus local time, in seconds
// (positive west of Greenwich, one hour less while daylight-saving time is
// in effect).
#include "ml-exceptions.h"
#include "talvo-date.h"

// The UTC fields of t, read by mktime as local time with t's daylight-
// saving flag, lie the offset away from t.
MLValue LocalOffset(MLState* msp, time_t t)
{
    struct tm local, utc;
    if (localtime_r(&t, &local) == nullptr || gmtime_r(&t, &utc) == nullptr)
        return RaiseSysError(msp, nullptr, "<localoffset>");
    utc.tm_isdst = local.tm_isdst;
    time_t shifted = mktime(&utc);
    return INT_CtoML(int32_t(shifted - t));
}

MLValue _ml_Date_localOffset(MLState* msp, MLValue) { return LocalOffset(msp, time(nullptr)); }

MLValue _ml_Date_localOffsetForTime(MLState* msp, MLValue arg) { return LocalOffset(msp, SecondsOfNs(arg)); }
