// getHostByName: the IPv4 host entry of a name.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_gethostbyname(MLState* msp, MLValue arg)
{
    return _util_NetDB_mkhostent(msp, gethostbyname(StringChars(arg)));
}
