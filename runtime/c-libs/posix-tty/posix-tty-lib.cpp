// The "POSIX-TTY" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_TTY_Library = {"POSIX-TTY", "1.1", "July 25, 2022", nullptr, CFunTable};
