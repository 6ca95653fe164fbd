// recvBuf: up to n bytes into a byte array at an offset; the count.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_recvbuf(MLState* msp, MLValue arg)
{
    BufSlice b = BufArgs(arg);
    if (b.bytes == nullptr) return RaiseInvalid(msp, "<recvbuf>");
    ssize_t count = recv(b.fd, b.bytes, b.n, RecvFlags(b.flag1, b.flag2));
    if (count < 0) return RaiseSysError(msp, nullptr, "<recvbuf>");
    return INT_CtoML(count);
}
