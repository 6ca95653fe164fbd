// rmdir: removes an empty directory.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_rmdir(MLState* msp, MLValue arg)
{
    if (rmdir(StringChars(arg)) < 0)
        return RaiseSysError(msp, nullptr, "<rmdir>");
    return MLUnit;
}
