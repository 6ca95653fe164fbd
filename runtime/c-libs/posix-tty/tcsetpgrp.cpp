// tcsetpgrp: makes a process group the foreground group of a terminal.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-tty.h"

// (descriptor, process group)
MLValue _ml_P_TTY_tcsetpgrp(MLState* msp, MLValue arg)
{
    if (tcsetpgrp(int(INT_MLtoC(RecSel(arg, 0))), pid_t(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<tcsetpgrp>");
    return MLUnit;
}
