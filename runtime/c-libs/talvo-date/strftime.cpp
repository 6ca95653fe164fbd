// strfTime: a tm record formatted by strftime, at most 511 characters.  A
// record without daylight-saving information (isdst negative) is first
// normalised by mktime; one whose fields struct tm cannot hold is refused
// as an invalid record.  An empty expansion and one that does not fit are
// both refused, as strftime cannot tell them apart.
#include <cstring>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "talvo-date.h"

MLValue _ml_Date_strftime(MLState* msp, MLValue arg)
{
    const char* format = StringChars(RecSel(arg, 0));
    struct tm tm;
    if (!TmOfRecord(RecSel(arg, 1), &tm) || (tm.tm_isdst < 0 && mktime(&tm) < 0))
        return RaiseSysError(msp, "strftime failed: invalid tm struct", "<strftime>");

    char buf[512];
    size_t n = strftime(buf, sizeof buf, format, &tm);
    if (n == 0)
        return RaiseSysError(msp, "strftime failed", "<strftime>");
    MLValue s = ML_AllocString(msp, n);
    memcpy(StringChars(s), buf, n);
    return s;
}
