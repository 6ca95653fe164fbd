// unlink: removes a name of a file.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_unlink(MLState* msp, MLValue arg)
{
    if (unlink(StringChars(arg)) < 0)
        return RaiseSysError(msp, nullptr, "<unlink>");
    return MLUnit;
}
