// The "TALVO-Date" library: its function table and record.
#include "c-libraries.h"
#include "talvo-date.h"

namespace {

// The ML names differ in case from the C ones, as "gmTime" and _ml_Date_gmtime do. The null pair
// ends the table and must stay last.
const CFunction CFunTable[] = {
    {"localOffset", _ml_Date_localOffset},
    {"localOffsetForTime", _ml_Date_localOffsetForTime},
    {"localTime", _ml_Date_localtime},
    {"gmTime", _ml_Date_gmtime},
    {"mkTime", _ml_Date_mktime},
    {"strfTime", _ml_Date_strftime},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Date_Library = {"TALVO-Date", "1.3", "June 9, 2019", nullptr, CFunTable};
