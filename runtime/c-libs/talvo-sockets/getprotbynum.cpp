// getProtByNum: the protocol of a number.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getprotbynum(MLState* msp, MLValue arg)
{
    return _util_NetDB_mkprotoent(msp, getprotobynumber(int(INT_MLtoC(arg))));
}
