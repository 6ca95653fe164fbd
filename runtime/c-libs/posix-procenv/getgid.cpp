// getgid: the real group id.
#include <unistd.h>

#include "posix-procenv.h"
#include "small-results.h"

MLValue _ml_P_ProcEnv_getgid(MLState* msp, MLValue arg)
{
    return AllocWord(msp, uint32_t(getgid()));
}
