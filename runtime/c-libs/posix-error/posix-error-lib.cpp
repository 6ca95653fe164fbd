// The "POSIX-Error" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_Error_Library = {"POSIX-Error", "1.1", "December 31, 1996", nullptr, CFunTable};
