// The "TALVO-Signals" library: its function table and record.
#include "c-libraries.h"
#include "talvo-sig.h"

namespace {

// The null pair is the table's only end mark, so a new row goes before it.
const CFunction CFunTable[] = {
    {"listSignals", _ml_Sig_listsigs},
    {"getSigState", _ml_Sig_getsigstate},
    {"setSigState", _ml_Sig_setsigstate},
    {"getSigMask", _ml_Sig_getsigmask},
    {"setSigMask", _ml_Sig_setsigmask},
    {"pause", _ml_Sig_pause},
    {nullptr, nullptr},
};

}  // namespace

// Keeps the table's address, valid for the whole run through static storage.
const CLibrary TALVO_Sig_Library = {"TALVO-Signals", "1.1", "October 29, 1995", nullptr, CFunTable};
