// accept: the next connection, as (new socket, peer's address).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_accept(MLState* msp, MLValue arg)
{
    SockAddrBuf addr;
    int fd = accept(SocketOf(arg), addr.sa(), &addr.len);
    if (fd < 0) return RaiseSysError(msp, nullptr, "<accept>");
    MLValue peer = MLSockAddr(msp, &addr);
    return MakePair(msp, INT_CtoML(fd), peer);
}
