// The "POSIX-Process" library: its function table and record.
#include "c-libraries.h"
#include "posix-process.h"

namespace {

// The null pair ends the table, which is handed on without a count. A new function needs a row
// above that pair as well as its prototype in the header.
const CFunction CFunTable[] = {
    {"osval", _ml_P_Process_osval},
    {"fork", _ml_P_Process_fork},
    {"exec", _ml_P_Process_exec},
    {"exece", _ml_P_Process_exece},
    {"execp", _ml_P_Process_execp},
    {"waitpid", _ml_P_Process_waitpid},
    {"exit", _ml_P_Process_exit},
    {"kill", _ml_P_Process_kill},
    {"alarm", _ml_P_Process_alarm},
    {"pause", _ml_P_Process_pause},
    {"sleep", _ml_P_Process_sleep},
    {nullptr, nullptr},
};

}  // namespace

// Only this record is meant for other files; the table stays private and is reached through the
// pointer here.
const CLibrary POSIX_Process_Library = {"POSIX-Process", "1.0", "February 16, 1995", nullptr, CFunTable};
