// The "POSIX-Process" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_Process_Library = {"POSIX-Process", "1.0", "February 16, 1995", nullptr, CFunTable};
