// getpgrp: the process group id.
#include <unistd.h>

#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getpgrp(MLState* msp, MLValue arg)
{
    return INT_CtoML(getpgrp());
}
