// symlink: makes a new name a symbolic link holding the target.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-filesys.h"

// (target, new)
MLValue _ml_P_FileSys_symlink(MLState* msp, MLValue arg)
{
    if (symlink(StringChars(RecSel(arg, 0)), StringChars(RecSel(arg, 1))) < 0)
        return RaiseSysError(msp, nullptr, "<symlink>");
    return MLUnit;
}
