// The "UNIX-Dynload" library: its function table and record.
#include "c-libraries.h"
#include "unix-dynload.h"

namespace {

const CFunction CFunTable[] = {
    {"dlopen", _ml_U_Dynload_dlopen},
    {"dlsym", _ml_U_Dynload_dlsym},
    {"dlclose", _ml_U_Dynload_dlclose},
    {"dlerror", _ml_U_Dynload_dlerror},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary UNIX_Dynload_Library = {"UNIX-Dynload", "1.0", "January 1, 2001", nullptr, CFunTable};
