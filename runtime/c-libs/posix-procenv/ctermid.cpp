// ctermid: the path name of the controlling terminal.
#include <cstdio>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_ctermid(MLState* msp, MLValue arg)
{
    char buf[1024];
    const char* name = ctermid(buf);
    if (name == nullptr || name[0] == '\0')
        return RaiseSysError(msp, "cannot determine controlling terminal", "<ctermid>");
    return ML_CString(msp, name);
}
