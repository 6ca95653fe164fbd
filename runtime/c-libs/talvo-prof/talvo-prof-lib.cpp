// The "TALVO-Prof" library: its function table and record.
#include "c-libraries.h"
#include "talvo-prof.h"

namespace {

const CFunction CFunTable[] = {
    {"setTimer", _ml_Prof_setptimer},
    {"getQuantum", _ml_Prof_getpquantum},
    {"setTimeArray", _ml_Prof_setpref},
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Prof_Library = {"TALVO-Prof", "1.0", "December 15, 1994", nullptr, CFunTable};
