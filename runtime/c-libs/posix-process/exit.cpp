// exit: ends the process with the given status.
#include "messages.h"
#include "posix-process.h"

MLValue _ml_P_Process_exit(MLState* msp, MLValue arg)
{
    Exit(int(INT_MLtoC(arg)));
}
