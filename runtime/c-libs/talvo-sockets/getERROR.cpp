// getERROR: whether an error is pending on the socket (querying clears it).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getERROR(MLState* msp, MLValue arg)
{
    int err = 0;
    if (!SockOptInt(SocketOf(arg), SOL_SOCKET, SO_ERROR, false, &err))
        return RaiseSysError(msp, nullptr, "<getERROR>");
    return BoolToML(err != 0);
}
