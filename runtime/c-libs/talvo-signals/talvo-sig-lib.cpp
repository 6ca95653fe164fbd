// The "TALVO-Signals" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Sig_Library = {"TALVO-Signals", "1.1", "October 29, 1995", nullptr, CFunTable};
