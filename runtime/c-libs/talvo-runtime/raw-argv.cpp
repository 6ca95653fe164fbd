// rawArgv: the command line exactly as the process received it.
#include "ml-alloc.h"
#include "runtime-globals.h"
#include "talvo-runt.h"

MLValue _ml_Proc_raw_argv(MLState* msp, MLValue arg)
{
    return ML_CStringList(msp, RawArgs);
}
