// setgid: sets the group ids to the word's low 32 bits.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_setgid(MLState* msp, MLValue arg)
{
    if (setgid(gid_t(uint32_t(WORD_MLtoC(arg)))) < 0)
        return RaiseSysError(msp, nullptr, "<setgid>");
    return MLUnit;
}
