// tcgetpgrp: the foreground process group of a terminal; -1, not an
// exception, when there is none to be had.
#include <unistd.h>

#include "posix-tty.h"

MLValue _ml_P_TTY_tcgetpgrp(MLState* msp, MLValue arg)
{
    return INT_CtoML(tcgetpgrp(int(INT_MLtoC(arg))));
}
