// getSockName: the address the socket is bound to.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getsockname(MLState* msp, MLValue arg)
{
    SockAddrBuf addr;
    if (getsockname(SocketOf(arg), addr.sa(), &addr.len) < 0)
        return RaiseSysError(msp, nullptr, "<getsockname>");
    return MLSockAddr(msp, &addr);
}
