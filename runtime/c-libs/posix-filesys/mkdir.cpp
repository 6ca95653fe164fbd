// mkdir: makes a directory with the given permission bits.
#include <sys/stat.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (path, mode)
MLValue _ml_P_FileSys_mkdir(MLState* msp, MLValue arg)
{
    mode_t mode = mode_t(WORD_MLtoC(RecSel(arg, 1)) & 0xFFFF);
    if (mkdir(StringChars(RecSel(arg, 0)), mode) < 0)
        return RaiseSysError(msp, nullptr, "<mkdir>");
    return MLUnit;
}
