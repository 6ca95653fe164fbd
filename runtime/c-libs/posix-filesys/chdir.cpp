// chdir: makes the path the working directory.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_chdir(MLState* msp, MLValue arg)
{
    if (chdir(StringChars(arg)) < 0)
        return RaiseSysError(msp, nullptr, "<chdir>");
    return MLUnit;
}
