// inetany: the IPv4 address of the wildcard host 0.0.0.0 and a port.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_inetany(MLState* msp, MLValue arg)
{
    const unsigned char any[4] = {0, 0, 0, 0};
    return MLInetAddr(msp, any, INT_MLtoC(arg));
}
