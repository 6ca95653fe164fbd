// gmTime: the UTC broken-down time of a time in nanoseconds.
#include "talvo-date.h"

MLValue _ml_Date_gmtime(MLState* msp, MLValue arg) { return BrokenDownTime(msp, arg, gmtime_r, "<gmtime>"); }
