// The "TALVO-Time" library: its function table and record.
#include "c-libraries.h"
#include "talvo-time.h"

namespace {

const CFunction CFunTable[] = {
    {"gettime", _ml_Time_gettime},
    {"timeofday", _ml_Time_timeofday},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Time_Library = {"TALVO-Time", "1.1", "June 9, 2019", nullptr, CFunTable};
