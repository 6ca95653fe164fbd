// getegid: the effective group id.
#include <unistd.h>

#include "cfun-values.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getegid(MLState* msp, MLValue arg)
{
    return WORD_CtoML(msp, uint32_t(getegid()));
}
