// dup: a new descriptor, the lowest free one, for the same open file.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-io.h"

MLValue _ml_P_IO_dup(MLState* msp, MLValue arg)
{
    int fd = dup(int(INT_MLtoC(arg)));
    if (fd < 0)
        return RaiseSysError(msp, nullptr, "<dup>");
    return INT_CtoML(fd);
}
