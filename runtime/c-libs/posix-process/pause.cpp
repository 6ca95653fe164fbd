// pause: waits until a signal is caught.  Never raises.
#include <unistd.h>

#include "posix-process.h"

MLValue _ml_P_Process_pause(MLState* msp, MLValue arg)
{
    pause();
    return MLUnit;
}
