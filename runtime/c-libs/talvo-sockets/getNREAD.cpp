// getNREAD: the bytes ready to be read.
#include <sys/ioctl.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getNREAD(MLState* msp, MLValue arg)
{
    int n = 0;
    if (ioctl(SocketOf(arg), FIONREAD, &n) < 0)
        return RaiseSysError(msp, nullptr, "<getNREAD>");
    return INT_CtoML(n);
}
