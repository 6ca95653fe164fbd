// ttyname: the path name of the terminal open on a descriptor.
#include <unistd.h>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_ttyname(MLState* msp, MLValue arg)
{
    const char* name = ttyname(int(INT_MLtoC(arg)));
    if (name == nullptr)
        return RaiseSysError(msp, "not a terminal device", "<ttyname>");
    return ML_CString(msp, name);
}
