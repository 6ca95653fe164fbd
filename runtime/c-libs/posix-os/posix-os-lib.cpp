// The "POSIX-OS" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_OS_Library = {"POSIX-OS", "1.0", "December 21, 1995", nullptr, CFunTable};
