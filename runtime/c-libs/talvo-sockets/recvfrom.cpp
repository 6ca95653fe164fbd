// recvFrom: up to n bytes as a new byte vector, and the sender's address
// (empty where the system names none, as on a connected stream socket).
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_recvfrom(MLState* msp, MLValue arg)
{
    SockAddrBuf from;
    MLValue vec;
    if (!RecvVector(msp, arg, &from, &vec)) return RaiseSysError(msp, nullptr, "<recvfrom>");
    // The data's object is final before the address is made after it.
    MLValue addr = MLSockAddr(msp, &from);
    return MakePair(msp, vec, addr);
}
