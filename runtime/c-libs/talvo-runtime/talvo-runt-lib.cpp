// The "TALVO-RunT" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_RunT_Library = {"TALVO-RunT", "1.0", "December 15, 1994", nullptr, CFunTable};
