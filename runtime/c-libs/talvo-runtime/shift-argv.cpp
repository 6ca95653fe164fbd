// shiftArgv: drops the first remaining ML argument for the rest of the
// process.  CmdLineArgs always ends with its null entry, which stays.
#include "runtime-globals.h"
#include "talvo-runt.h"

MLValue _ml_Proc_shift_argv(MLState* msp, MLValue arg)
{
    if (*CmdLineArgs != nullptr)
        CmdLineArgs++;
    return MLUnit;
}
