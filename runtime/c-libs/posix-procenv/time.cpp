// time: the seconds since the epoch, in full.
#include <ctime>

#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_time(MLState* msp, MLValue arg)
{
    return INT_CtoML(int64_t(time(nullptr)));
}
