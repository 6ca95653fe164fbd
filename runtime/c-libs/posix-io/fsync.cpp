// fsync: writes an open file's data and status to its device.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-io.h"

MLValue _ml_P_IO_fsync(MLState* msp, MLValue arg)
{
    if (fsync(int(INT_MLtoC(arg))) < 0)
        return RaiseSysError(msp, nullptr, "<fsync>");
    return MLUnit;
}
