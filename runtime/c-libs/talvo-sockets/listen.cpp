// listen: accept connections, with a backlog.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_listen(MLState* msp, MLValue arg)
{
    if (listen(SocketOf(RecSel(arg, 0)), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<listen>");
    return MLUnit;
}
