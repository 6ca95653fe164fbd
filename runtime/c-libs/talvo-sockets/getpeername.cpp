// getPeerName: the address of the socket's peer.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getpeername(MLState* msp, MLValue arg)
{
    SockAddrBuf addr;
    if (getpeername(SocketOf(arg), addr.sa(), &addr.len) < 0)
        return RaiseSysError(msp, nullptr, "<getpeername>");
    return MLSockAddr(msp, &addr);
}
