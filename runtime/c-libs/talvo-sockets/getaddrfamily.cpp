// getAddrFamily: the family of an address, from its byte 1.
#include "ml-alloc.h"
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_getaddrfamily(MLState* msp, MLValue arg)
{
    int family = SeqLen(arg) >= 2 ? PtrOf<unsigned char>(SeqData(arg))[1] : -1;
    return ML_SysConst(msp, &_Sock_AddrFamily, family);
}
