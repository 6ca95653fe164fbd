// localTime: the local broken-down time of a time in nanoseconds.
#include "talvo-date.h"

MLValue _ml_Date_localtime(MLState* msp, MLValue arg) { return BrokenDownTime(msp, arg, localtime_r, "<localtime>"); }
