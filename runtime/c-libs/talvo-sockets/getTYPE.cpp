// getTYPE: the socket's type as a constant of _Sock_Type.
#include "ml-alloc.h"
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getTYPE(MLState* msp, MLValue arg)
{
    int type = 0;
    if (!SockOptInt(SocketOf(arg), SOL_SOCKET, SO_TYPE, false, &type))
        return RaiseSysError(msp, nullptr, "<getTYPE>");
    return ML_SysConst(msp, &_Sock_Type, type);
}
