// cmdName: the name the ML program goes by.
#include "ml-alloc.h"
#include "runtime-globals.h"
#include "talvo-runt.h"

MLValue _ml_Proc_cmd_name(MLState* msp, MLValue arg)
{
    return ML_CString(msp, MLCmdName);
}
