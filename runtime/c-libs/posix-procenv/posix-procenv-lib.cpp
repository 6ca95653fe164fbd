// The "POSIX-ProcEnv" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_ProcEnv_Library = {"POSIX-ProcEnv", "1.0", "February 16, 1995", nullptr, CFunTable};
