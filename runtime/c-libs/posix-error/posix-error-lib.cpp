// The "POSIX-Error" library: its function table and record.
#include "c-libraries.h"
#include "posix-error.h"

namespace {

const CFunction CFunTable[] = {
    {"errmsg", _ml_P_Error_errmsg},
    {"geterror", _ml_P_Error_geterror},
    {"listerrors", _ml_P_Error_listerrors},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary POSIX_Error_Library = {"POSIX-Error", "1.1", "December 31, 1996", nullptr, CFunTable};
