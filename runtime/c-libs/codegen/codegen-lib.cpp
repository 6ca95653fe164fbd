// The "CodeGen" library: its function table and record.  A build without
// the code generator keeps the library with an empty table.
#include "c-libraries.h"
#include "codegen.h"

namespace {

const CFunction CFunTable[] = {
#ifdef TALVO_HAVE_CODEGEN
    {"generate", _ml_CodeGen_generate},
    {"listTargets", _ml_CodeGen_listTargets},
    {"setTarget", _ml_CodeGen_setTarget},
#endif
    {nullptr, nullptr},
};

}  // namespace

const CLibrary CodeGen_Library = {"CodeGen", "1.1", "June 14, 2024", nullptr, CFunTable};
