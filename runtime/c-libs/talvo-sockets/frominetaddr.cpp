// fromInetAddr: the 4 address bytes and the port of an IPv4 address.
#include <netinet/in.h>

#include <cstring>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_frominetaddr(MLState* msp, MLValue arg)
{
    if (SeqLen(arg) < 8) return RaiseInvalid(msp, "<frominetaddr>");
    const unsigned char* bytes = PtrOf<unsigned char>(SeqData(arg));
    uint16_t netPort;
    memcpy(&netPort, bytes + 2, 2);
    alignas(WordSzB) unsigned char host[WordSzB] = {};
    memcpy(host, bytes + 4, 4);
    MLValue hostVec = MLByteVector(msp, host, 4);
    return MakePair(msp, hostVec, INT_CtoML(ntohs(netPort)));
}
