// getpid: the process id.
#include <unistd.h>

#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getpid(MLState* msp, MLValue arg)
{
    return INT_CtoML(getpid());
}
