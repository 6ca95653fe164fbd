// recvBufFrom: up to n bytes into a byte array at an offset; the count and
// the sender's address.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_recvbuffrom(MLState* msp, MLValue arg)
{
    BufSlice b = BufArgs(arg);
    if (b.bytes == nullptr) return RaiseInvalid(msp, "<recvbuffrom>");
    SockAddrBuf from;
    ssize_t count = recvfrom(b.fd, b.bytes, b.n, RecvFlags(b.flag1, b.flag2), from.sa(), &from.len);
    if (count < 0) return RaiseSysError(msp, nullptr, "<recvbuffrom>");
    MLValue addr = MLSockAddr(msp, &from);
    return MakePair(msp, INT_CtoML(count), addr);
}
