// The "TALVO-Math" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Math_Library = {"TALVO-Math", "1.1", "November 1, 1996", nullptr, CFunTable};
