// The "TALVO-Math" library: its function table and record.
#include "c-libraries.h"
#include "talvo-math.h"

namespace {

const CFunction CFunTable[] = {
    {"ctlRoundingMode", _ml_Math_ctlrndmode},
    {"cos64", _ml_Math_cos64},
    {"sin64", _ml_Math_sin64},
    {"exp64", _ml_Math_exp64},
    {"log64", _ml_Math_log64},
    {"sqrt64", _ml_Math_sqrt64},
    {"atan64", _ml_Math_atan64},
    {nullptr, nullptr},
};

}  // namespace

// The record holds only a pointer to the table, without its length, so a function added there
// needs no change here as long as the null pair stays last.
const CLibrary TALVO_Math_Library = {"TALVO-Math", "1.1", "November 1, 1996", nullptr, CFunTable};
