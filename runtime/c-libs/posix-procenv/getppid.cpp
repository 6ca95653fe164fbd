// getppid: the parent's process id.
#include <unistd.h>

#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getppid(MLState* msp, MLValue arg)
{
    return INT_CtoML(getppid());
}
