// sendBufTo: n bytes of a byte buffer from an offset, to an address; the
// count sent.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_sendbufto(MLState* msp, MLValue arg)
{
    BufSlice b = BufArgs(arg);
    if (b.bytes == nullptr) return RaiseInvalid(msp, "<sendbufto>");
    SysSockAddr to;
    if (!SockAddrFromML(RecSel(arg, 6), &to)) return RaiseSysError(msp, nullptr, "<sendbufto>");
    ssize_t count = sendto(b.fd, b.bytes, b.n, SendFlags(b.flag1, b.flag2), to.sa(), to.len);
    if (count < 0) return RaiseSysError(msp, nullptr, "<sendbufto>");
    return INT_CtoML(count);
}
