// ftruncate: sets the length of an open file.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (descriptor, length)
MLValue _ml_P_FileSys_ftruncate(MLState* msp, MLValue arg)
{
    off_t len = off_t(WORD_MLtoC(RecSel(arg, 1)));
    if (ftruncate(int(INT_MLtoC(RecSel(arg, 0))), len) < 0)
        return RaiseSysError(msp, nullptr, "<ftruncate>");
    return MLUnit;
}
