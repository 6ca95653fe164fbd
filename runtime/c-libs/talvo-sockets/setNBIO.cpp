// setNBIO: non-blocking (true) or blocking input and output.
#include <sys/ioctl.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_setNBIO(MLState* msp, MLValue arg)
{
    int on = RecSel(arg, 1) == MLTrue;
    if (ioctl(SocketOf(RecSel(arg, 0)), FIONBIO, &on) < 0)
        return RaiseSysError(msp, nullptr, "<setNBIO>");
    return MLUnit;
}
