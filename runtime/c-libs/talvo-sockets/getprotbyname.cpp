// getProtByName: the protocol of a name.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getprotbyname(MLState* msp, MLValue arg)
{
    return _util_NetDB_mkprotoent(msp, getprotobyname(StringChars(arg)));
}
