// The "POSIX-OS" library: its function table and record.
#include "c-libraries.h"
#include "posix-os.h"

namespace {

const CFunction CFunTable[] = {
    {"poll", _ml_OS_poll},
    {"tmpname", _ml_OS_tmpname},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_OS_Library = {"POSIX-OS", "1.0", "December 21, 1995", nullptr, CFunTable};
