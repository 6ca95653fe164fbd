// link: gives the existing file a new name.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-filesys.h"

// (existing, new)
MLValue _ml_P_FileSys_link(MLState* msp, MLValue arg)
{
    if (link(StringChars(RecSel(arg, 0)), StringChars(RecSel(arg, 1))) < 0)
        return RaiseSysError(msp, nullptr, "<link>");
    return MLUnit;
}
