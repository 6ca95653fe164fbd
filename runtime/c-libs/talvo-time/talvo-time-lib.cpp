// The "TALVO-Time" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Time_Library = {"TALVO-Time", "1.1", "June 9, 2019", nullptr, CFunTable};
