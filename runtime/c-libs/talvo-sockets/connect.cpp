// connect: connects the socket to an address.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_connect(MLState* msp, MLValue arg)
{
    SysSockAddr addr;
    if (!SockAddrFromML(RecSel(arg, 1), &addr) || connect(SocketOf(RecSel(arg, 0)), addr.sa(), addr.len) < 0)
        return RaiseSysError(msp, nullptr, "<connect>");
    return MLUnit;
}
