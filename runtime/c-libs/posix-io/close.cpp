// close: closes a descriptor.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-io.h"

// Turns the ML int into a C descriptor; a failed close raises, without a retry.
MLValue _ml_P_IO_close(MLState* msp, MLValue arg)
{
    if (close(int(INT_MLtoC(arg))) < 0)
        return RaiseSysError(msp, nullptr, "<close>");
    return MLUnit;
}
