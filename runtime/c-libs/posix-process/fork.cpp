// fork: 0 in the child, the child's pid in the parent.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-process.h"

MLValue _ml_P_Process_fork(MLState* msp, MLValue arg)
{
    pid_t pid = fork();
    if (pid < 0)
        return RaiseSysError(msp, nullptr, "<fork>");
    return INT_CtoML(pid);
}
