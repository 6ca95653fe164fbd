// getATMARK: whether the next byte to read is the out-of-band mark.
#include <sys/ioctl.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getATMARK(MLState* msp, MLValue arg)
{
    int atMark = 0;
    if (ioctl(SocketOf(arg), SIOCATMARK, &atMark) < 0)
        return RaiseSysError(msp, nullptr, "<getATMARK>");
    return BoolToML(atMark != 0);
}
