// getgrgid: the group entry of a group id.
#include <grp.h>

#include <cerrno>

#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getgrgid(MLState* msp, MLValue arg)
{
    errno = 0;
    return GroupEntry(msp, getgrgid(gid_t(uint32_t(PtrOf(arg)[0]))), "<getgrgid>");
}
