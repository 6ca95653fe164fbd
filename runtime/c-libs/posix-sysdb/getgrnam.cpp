// getgrnam: the group entry of a group name.
#include <grp.h>

#include <cerrno>

#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getgrnam(MLState* msp, MLValue arg)
{
    errno = 0;
    return GroupEntry(msp, getgrnam(StringChars(arg)), "<getgrnam>");
}
