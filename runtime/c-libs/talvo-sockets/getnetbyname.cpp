// getNetByName: the network of a name.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getnetbyname(MLState* msp, MLValue arg)
{
    return _util_NetDB_mknetent(msp, getnetbyname(StringChars(arg)));
}
