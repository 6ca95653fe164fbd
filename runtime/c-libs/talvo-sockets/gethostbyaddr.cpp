// getHostByAddr: the host entry of a 4-byte IPv4 address; NONE for a vector
// of another length.
#include <netinet/in.h>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_gethostbyaddr(MLState* msp, MLValue arg)
{
    if (SeqLen(arg) != 4) return MLNone;
    return _util_NetDB_mkhostent(msp, gethostbyaddr(PtrOf<char>(SeqData(arg)), 4, AF_INET));
}
