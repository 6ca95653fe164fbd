// getpwuid: the password entry of a user id.
#include <pwd.h>

#include <cerrno>

#include "cfun-values.h"
#include "posix-sysdb.h"

MLValue _ml_P_SysDB_getpwuid(MLState* msp, MLValue arg)
{
    errno = 0;
    return PasswdEntry(msp, getpwuid(uid_t(uint32_t(WORD_MLtoC(arg)))), "<getpwuid>");
}
