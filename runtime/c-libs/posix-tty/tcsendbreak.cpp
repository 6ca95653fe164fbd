// tcsendbreak: sends a break, for the duration given.
#include <termios.h>

#include "ml-exceptions.h"
#include "posix-tty.h"

// (descriptor, duration)
MLValue _ml_P_TTY_tcsendbreak(MLState* msp, MLValue arg)
{
    if (tcsendbreak(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<tcsendbreak>");
    return MLUnit;
}
