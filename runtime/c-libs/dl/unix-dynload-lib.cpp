// The "UNIX-Dynload" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary UNIX_Dynload_Library = {"UNIX-Dynload", "1.0", "January 1, 2001", nullptr, CFunTable};
