// chown: sets the owner and group of a file.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (path, uid, gid)
MLValue _ml_P_FileSys_chown(MLState* msp, MLValue arg)
{
    uid_t uid = uid_t(WORD_MLtoC(RecSel(arg, 1)));
    gid_t gid = gid_t(WORD_MLtoC(RecSel(arg, 2)));
    if (chown(StringChars(RecSel(arg, 0)), uid, gid) < 0)
        return RaiseSysError(msp, nullptr, "<chown>");
    return MLUnit;
}
