// kill: sends a signal to a process or process group.
#include <csignal>

#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_kill(MLState* msp, MLValue arg)
{
    pid_t pid = pid_t(INT_MLtoC(RecSel(arg, 0)));
    int sig = int(INT_MLtoC(RecSel(arg, 1)));
    if (kill(pid, sig) < 0)
        return RaiseSysError(msp, nullptr, "<kill>");
    return MLUnit;
}
