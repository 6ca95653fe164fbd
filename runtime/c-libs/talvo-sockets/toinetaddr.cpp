// toInetAddr: the IPv4 address of (4 address bytes, port).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_toinetaddr(MLState* msp, MLValue arg)
{
    MLValue host = RecSel(arg, 0);
    if (SeqLen(host) < 4) return RaiseInvalid(msp, "<toinetaddr>");
    return MLInetAddr(msp, PtrOf(SeqData(host)), INT_MLtoC(RecSel(arg, 1)));
}
