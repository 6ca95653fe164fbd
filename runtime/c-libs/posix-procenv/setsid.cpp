// setsid: makes the process the leader of a new session; the session id.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_setsid(MLState* msp, MLValue arg)
{
    pid_t sid = setsid();
    if (sid < 0)
        return RaiseSysError(msp, nullptr, "<setsid>");
    return INT_CtoML(sid);
}
