// The "POSIX-SysDB" library: its function table and record.
#include "c-libraries.h"
#include "posix-sysdb.h"

namespace {

const CFunction CFunTable[] = {
    {"getgrgid", _ml_P_SysDB_getgrgid},
    {"getgrnam", _ml_P_SysDB_getgrnam},
    {"getpwuid", _ml_P_SysDB_getpwuid},
    {"getpwnam", _ml_P_SysDB_getpwnam},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_SysDB_Library = {"POSIX-SysDB", "1.0", "February 16, 1995", nullptr, CFunTable};
