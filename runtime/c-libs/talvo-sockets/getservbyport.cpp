// getServByPort: the service of (port in host byte order, protocol), any
// protocol for NONE.
#include <netinet/in.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_getservbyport(MLState* msp, MLValue arg)
{
    // getservbyport reads the port in network byte order.
    int port = htons(uint16_t(INT_MLtoC(RecSel(arg, 0))));
    return _util_NetDB_mkservent(msp, getservbyport(port, OptChars(RecSel(arg, 1))));
}
