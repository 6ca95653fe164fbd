// setuid: sets the user ids to the word's low 32 bits.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_setuid(MLState* msp, MLValue arg)
{
    if (setuid(uid_t(uint32_t(WORD_MLtoC(arg)))) < 0)
        return RaiseSysError(msp, nullptr, "<setuid>");
    return MLUnit;
}
