// getwinsz: the window size of a terminal as SOME (rows, columns); NONE,
// not an exception, when the descriptor has none.
#include <sys/ioctl.h>

#include "cfun-values.h"
#include "posix-tty.h"

MLValue _ml_P_TTY_getwinsz(MLState* msp, MLValue arg)
{
    struct winsize ws;
    if (ioctl(int(INT_MLtoC(arg)), TIOCGWINSZ, &ws) < 0)
        return MLNone;
    Word* size = AllocSmall(msp, DescPair, 2);
    size[0] = INT_CtoML(ws.ws_row);
    size[1] = INT_CtoML(ws.ws_col);
    return MakeSome(msp, PtrToML(size));
}
