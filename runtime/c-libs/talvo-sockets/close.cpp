// close: closes the socket.
#include <unistd.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_close(MLState* msp, MLValue arg)
{
    // Once closed, the descriptor number can be reused by a later socket.
    if (close(SocketOf(arg)) < 0) return RaiseSysError(msp, nullptr, "<close>");
    return MLUnit;
}
