// The "POSIX-Signal" library: its function table and record.
#include "c-libraries.h"
#include "posix-signal.h"

namespace {

const CFunction CFunTable[] = {
    {"osval", _ml_P_Signal_osval},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_Signal_Library = {"POSIX-Signal", "1.0", "February 16, 1995", nullptr, CFunTable};
