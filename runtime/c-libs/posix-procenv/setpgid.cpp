// setpgid: moves a process into a process group.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_setpgid(MLState* msp, MLValue arg)
{
    pid_t pid = pid_t(INT_MLtoC(RecSel(arg, 0)));
    pid_t pgid = pid_t(INT_MLtoC(RecSel(arg, 1)));
    if (setpgid(pid, pgid) < 0)
        return RaiseSysError(msp, nullptr, "<setpgid>");
    return MLUnit;
}
