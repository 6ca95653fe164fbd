// getlogin: the name of the user logged in on the controlling terminal.
#include <unistd.h>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getlogin(MLState* msp, MLValue arg)
{
    const char* name = getlogin();
    if (name == nullptr)
        return RaiseSysError(msp, "no login name", "<getlogin>");
    return ML_CString(msp, name);
}
