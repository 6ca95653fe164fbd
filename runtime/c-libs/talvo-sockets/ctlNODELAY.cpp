// ctlNODELAY: Nagle's algorithm off (true) or on, at the TCP level.
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_ctlNODELAY(MLState* msp, MLValue arg)
{
    return SockCtlFlag(msp, arg, IPPROTO_TCP, TCP_NODELAY, "<ctlNODELAY>");
}
