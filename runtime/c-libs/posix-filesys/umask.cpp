// umask: sets the file-creation mask; never fails.
#include <sys/stat.h>

#include "cfun-values.h"
#include "posix-filesys.h"

// mask -> the previous mask
MLValue _ml_P_FileSys_umask(MLState* msp, MLValue arg)
{
    mode_t old = umask(mode_t(WORD_MLtoC(arg) & 0xFFFF));
    return WORD_CtoML(msp, old);
}
