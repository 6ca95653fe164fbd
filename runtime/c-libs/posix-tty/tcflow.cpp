// tcflow: suspends or restarts output or input.
#include <termios.h>

#include "ml-exceptions.h"
#include "posix-tty.h"

// (descriptor, action)
MLValue _ml_P_TTY_tcflow(MLState* msp, MLValue arg)
{
    if (tcflow(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<tcflow>");
    return MLUnit;
}
