// getgrgid: the group entry of a group id.
#include <grp.h>

#include <cerrno>

#include "cfun-values.h"
#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getgrgid(MLState* msp, MLValue arg)
{
    errno = 0;
    return GroupEntry(msp, getgrgid(gid_t(uint32_t(WORD_MLtoC(arg)))), "<getgrgid>");
}
