// fchown: sets the owner and group of an open file.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

// (descriptor, uid, gid)
MLValue _ml_P_FileSys_fchown(MLState* msp, MLValue arg)
{
    uid_t uid = uid_t(WORD_MLtoC(RecSel(arg, 1)));
    gid_t gid = gid_t(WORD_MLtoC(RecSel(arg, 2)));
    if (fchown(int(INT_MLtoC(RecSel(arg, 0))), uid, gid) < 0)
        return RaiseSysError(msp, nullptr, "<fchown>");
    return MLUnit;
}
