// fcntl_d: a new descriptor for the same open file, the lowest free one at
// or above the given one.
#include <fcntl.h>

#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, lowest)
MLValue _ml_P_IO_fcntl_d(MLState* msp, MLValue arg)
{
    int fd = fcntl(int(INT_MLtoC(RecSel(arg, 0))), F_DUPFD, int(INT_MLtoC(RecSel(arg, 1))));
    if (fd < 0)
        return RaiseSysError(msp, nullptr, "<fcntl_d>");
    return INT_CtoML(fd);
}
