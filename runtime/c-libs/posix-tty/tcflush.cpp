// tcflush: discards the data of a queue not yet written or read.
#include <termios.h>

#include "ml-exceptions.h"
#include "posix-tty.h"

// (descriptor, queue)
MLValue _ml_P_TTY_tcflush(MLState* msp, MLValue arg)
{
    if (tcflush(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<tcflush>");
    return MLUnit;
}
