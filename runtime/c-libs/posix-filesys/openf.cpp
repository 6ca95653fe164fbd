// openf: opens a file, creating it when the flags say so.
#include <fcntl.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (path, flags, mode) -> the new descriptor
MLValue _ml_P_FileSys_openf(MLState* msp, MLValue arg)
{
    int flags = int(uint32_t(WORD_MLtoC(RecSel(arg, 1))));
    mode_t mode = mode_t(uint32_t(WORD_MLtoC(RecSel(arg, 2))));
    int fd = open(StringChars(RecSel(arg, 0)), flags, mode);
    if (fd < 0)
        return RaiseSysError(msp, nullptr, "<openf>");
    return INT_CtoML(fd);
}
