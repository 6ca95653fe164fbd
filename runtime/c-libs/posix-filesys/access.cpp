// access: whether the caller may use a file as the mode asks; a failure of
// any kind is false, never an exception.
#include <unistd.h>

#include "cfun-values.h"
#include "posix-filesys.h"

// (path, mode) -> bool
MLValue _ml_P_FileSys_access(MLState* msp, MLValue arg)
{
    int mode = int(uint32_t(WORD_MLtoC(RecSel(arg, 1))));
    return BoolToML(access(StringChars(RecSel(arg, 0)), mode) == 0);
}
