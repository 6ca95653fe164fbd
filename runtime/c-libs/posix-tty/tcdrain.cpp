// tcdrain: waits until the output written to a terminal has been sent.
#include <termios.h>

#include "ml-exceptions.h"
#include "posix-tty.h"

MLValue _ml_P_TTY_tcdrain(MLState* msp, MLValue arg)
{
    if (tcdrain(int(INT_MLtoC(arg))) < 0)
        return RaiseSysError(msp, nullptr, "<tcdrain>");
    return MLUnit;
}
