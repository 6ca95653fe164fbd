// environ: the process environment, "name=value" strings in the order of
// the environment array.
#include <unistd.h>

#include "ml-alloc.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_environ(MLState* msp, MLValue arg)
{
    // ML_CStringList tests the room for each entry.
    return ML_CStringList(msp, environ);
}
