// fchmod: sets the mode bits of an open file.
#include <sys/stat.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (descriptor, mode)
MLValue _ml_P_FileSys_fchmod(MLState* msp, MLValue arg)
{
    mode_t mode = mode_t(WORD_MLtoC(RecSel(arg, 1)) & 0xFFFF);
    if (fchmod(int(INT_MLtoC(RecSel(arg, 0))), mode) < 0)
        return RaiseSysError(msp, nullptr, "<fchmod>");
    return MLUnit;
}
