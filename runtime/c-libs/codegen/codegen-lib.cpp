// The "CodeGen" library: its function table and record.
#include "c-libraries.h"

namespace {

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary CodeGen_Library = {"CodeGen", "1.1", "June 14, 2024", nullptr, CFunTable};
