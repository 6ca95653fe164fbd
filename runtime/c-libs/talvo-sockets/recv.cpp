// recv: up to n bytes as a new byte vector, the empty one at the peer's
// orderly shutdown.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_recv(MLState* msp, MLValue arg)
{
    MLValue vec;
    if (!RecvVector(msp, arg, nullptr, &vec)) return RaiseSysError(msp, nullptr, "<recv>");
    return vec;
}
