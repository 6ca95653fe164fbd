// getpwnam: the password entry of a user name.
#include <pwd.h>

#include <cerrno>

#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getpwnam(MLState* msp, MLValue arg)
{
    errno = 0;
    return PasswdEntry(msp, getpwnam(StringChars(arg)), "<getpwnam>");
}
