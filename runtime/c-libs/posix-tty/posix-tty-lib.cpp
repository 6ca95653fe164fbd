// The "POSIX-TTY" library: its function table and record.
#include "c-libraries.h"
#include "posix-tty.h"

namespace {

// The strings are the names on the ML side and the pointers the C functions behind them. The null
// pair must stay last, since the library record carries no count of entries.
const CFunction CFunTable[] = {
    {"osval", _ml_P_TTY_osval},
    {"tcgetattr", _ml_P_TTY_tcgetattr},
    {"tcsetattr", _ml_P_TTY_tcsetattr},
    {"tcsendbreak", _ml_P_TTY_tcsendbreak},
    {"tcdrain", _ml_P_TTY_tcdrain},
    {"tcflush", _ml_P_TTY_tcflush},
    {"tcflow", _ml_P_TTY_tcflow},
    {"tcgetpgrp", _ml_P_TTY_tcgetpgrp},
    {"tcsetpgrp", _ml_P_TTY_tcsetpgrp},
    {"getwinsz", _ml_P_TTY_getwinsz},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_TTY_Library = {"POSIX-TTY", "1.1", "July 25, 2022", nullptr, CFunTable};
