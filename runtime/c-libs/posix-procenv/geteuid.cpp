// geteuid: the effective user id.
#include <unistd.h>

#include "posix-procenv.h"
#include "small-results.h"

MLValue _ml_P_ProcEnv_geteuid(MLState* msp, MLValue arg)
{
    return AllocWord(msp, uint32_t(geteuid()));
}
