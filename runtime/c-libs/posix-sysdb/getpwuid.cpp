// getpwuid: the password entry of a user id.
#include <pwd.h>

#include <cerrno>

#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getpwuid(MLState* msp, MLValue arg)
{
    errno = 0;
    return PasswdEntry(msp, getpwuid(uid_t(uint32_t(PtrOf(arg)[0]))), "<getpwuid>");
}
