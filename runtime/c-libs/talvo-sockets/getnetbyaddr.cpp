// getNetByAddr: the network of (number, address family).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getnetbyaddr(MLState* msp, MLValue arg)
{
    uint32_t net = uint32_t(PtrOf(RecSel(arg, 0))[0]);
    return _util_NetDB_mknetent(msp, getnetbyaddr(net, int(INT_MLtoC(RecSel(arg, 1)))));
}
