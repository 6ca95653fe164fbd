// getServByName: the service of (name, protocol), any protocol for NONE.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getservbyname(MLState* msp, MLValue arg)
{
    return _util_NetDB_mkservent(msp, getservbyname(StringChars(RecSel(arg, 0)), OptChars(RecSel(arg, 1))));
}
