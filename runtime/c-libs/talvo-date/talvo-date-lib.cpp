// The "TALVO-Date" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Date_Library = {"TALVO-Date", "1.3", "June 9, 2019", nullptr, CFunTable};
