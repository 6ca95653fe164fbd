// sendBuf: n bytes of a byte buffer from an offset; the count sent.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_sendbuf(MLState* msp, MLValue arg)
{
    BufSlice b = BufArgs(arg);
    if (b.bytes == nullptr) return RaiseInvalid(msp, "<sendbuf>");
    ssize_t count = send(b.fd, b.bytes, b.n, SendFlags(b.flag1, b.flag2));
    if (count < 0) return RaiseSysError(msp, nullptr, "<sendbuf>");
    return INT_CtoML(count);
}
