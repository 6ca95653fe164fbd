// The "POSIX-ProcEnv" library: its function table and record.
#include "c-libraries.h"
#include "posix-procenv.h"

namespace {

// Each row pairs the name of a function with its address. The record below gets this table as a
// bare pointer with no count, so the null pair must stay last; a row put after it would lie beyond
// the end mark.
const CFunction CFunTable[] = {
    {"getpid", _ml_P_ProcEnv_getpid},
    {"getppid", _ml_P_ProcEnv_getppid},
    {"getuid", _ml_P_ProcEnv_getuid},
    {"geteuid", _ml_P_ProcEnv_geteuid},
    {"getgid", _ml_P_ProcEnv_getgid},
    {"getegid", _ml_P_ProcEnv_getegid},
    {"setuid", _ml_P_ProcEnv_setuid},
    {"setgid", _ml_P_ProcEnv_setgid},
    {"getgroups", _ml_P_ProcEnv_getgroups},
    {"getlogin", _ml_P_ProcEnv_getlogin},
    {"getpgrp", _ml_P_ProcEnv_getpgrp},
    {"setsid", _ml_P_ProcEnv_setsid},
    {"setpgid", _ml_P_ProcEnv_setpgid},
    {"uname", _ml_P_ProcEnv_uname},
    {"sysconf", _ml_P_ProcEnv_sysconf},
    {"time", _ml_P_ProcEnv_time},
    {"times", _ml_P_ProcEnv_times},
    {"getenv", _ml_P_ProcEnv_getenv},
    {"environ", _ml_P_ProcEnv_environ},
    {"ctermid", _ml_P_ProcEnv_ctermid},
    {"ttyname", _ml_P_ProcEnv_ttyname},
    {"isatty", _ml_P_ProcEnv_isatty},
    {nullptr, nullptr},
};

}  // namespace

// A const at namespace scope is private to its file unless an extern declaration comes first, so
// an included header has to declare this record for other files to link to it.
const CLibrary POSIX_ProcEnv_Library = {"POSIX-ProcEnv", "1.0", "February 16, 1995", nullptr, CFunTable};
