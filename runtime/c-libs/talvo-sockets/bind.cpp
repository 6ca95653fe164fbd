// bind: gives the socket an address.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_bind(MLState* msp, MLValue arg)
{
    SysSockAddr addr;
    if (!SockAddrFromML(RecSel(arg, 1), &addr) || bind(SocketOf(RecSel(arg, 0)), addr.sa(), addr.len) < 0)
        return RaiseSysError(msp, nullptr, "<bind>");
    return MLUnit;
}
