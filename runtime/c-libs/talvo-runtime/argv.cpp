// argv: the ML program's arguments, without the command name and the
// runtime options, as shiftArgv has left them.
#include "ml-alloc.h"
#include "runtime-globals.h"
#include "talvo-runt.h"

MLValue _ml_Proc_argv(MLState* msp, MLValue arg)
{
    return ML_CStringList(msp, CmdLineArgs);
}
