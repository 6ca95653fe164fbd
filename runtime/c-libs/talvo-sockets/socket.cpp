// socket: a new socket of (family, type, protocol).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_socket(MLState* msp, MLValue arg)
{
    int fd = socket(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1))), int(INT_MLtoC(RecSel(arg, 2))));
    if (fd < 0) return RaiseSysError(msp, nullptr, "<socket>");
    return INT_CtoML(fd);
}
