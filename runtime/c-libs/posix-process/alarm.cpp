// alarm: schedules SIGALRM after the whole seconds of a time in
// nanoseconds (0 cancels); the previous alarm's remaining seconds come back
// in nanoseconds.  Never raises.
#include <unistd.h>

#include "cfun-values.h"
#include "posix-process.h"

MLValue _ml_P_Process_alarm(MLState* msp, MLValue arg)
{
    uint64_t ns = WORD_MLtoC(arg);
    unsigned remaining = alarm(unsigned(ns / 1000000000));
    return WORD_CtoML(msp, uint64_t(remaining) * 1000000000);
}
