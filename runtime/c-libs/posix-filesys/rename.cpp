// rename: moves a name to another, replacing what the other named.
#include <cstdio>

#include "ml-exceptions.h"
#include "posix-filesys.h"

// (old, new)
MLValue _ml_P_FileSys_rename(MLState* msp, MLValue arg)
{
    if (rename(StringChars(RecSel(arg, 0)), StringChars(RecSel(arg, 1))) < 0)
        return RaiseSysError(msp, nullptr, "<rename>");
    return MLUnit;
}
