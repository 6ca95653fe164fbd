// isatty: whether a descriptor is open on a terminal.  Never raises.
#include <unistd.h>

#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_isatty(MLState* msp, MLValue arg)
{
    return BoolToML(isatty(int(INT_MLtoC(arg))) == 1);
}
