// shutdown: ends receiving (0), sending (1) or both (2).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_shutdown(MLState* msp, MLValue arg)
{
    if (shutdown(SocketOf(RecSel(arg, 0)), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<shutdown>");
    return MLUnit;
}
