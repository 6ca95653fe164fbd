// Receiving into a new byte vector, shared by recv and recvFrom.
#include "read-vector.h"
#include "sock-util.h"

// Takes every field out of arg before NewReadVectorBuf, which may collect and leave arg stale. The
// transfer then asks for buf.n bytes, not n, since a large request may have been cut.
bool RecvVector(MLState* msp, MLValue arg, SockAddrBuf* from, MLValue* vec)
{
    int fd = SocketOf(RecSel(arg, 0));
    int64_t n = INT_MLtoC(RecSel(arg, 1));
    int flags = RecvFlags(RecSel(arg, 2), RecSel(arg, 3));
    if (n < 0) {
        errno = EINVAL;
        return false;
    }
    ReadVectorBuf buf;
    if (!NewReadVectorBuf(msp, fd, uint64_t(n), flags, &buf)) return false;
    ssize_t count = from != nullptr ? recvfrom(fd, buf.bytes, buf.n, flags, from->sa(), &from->len)
                                    : recv(fd, buf.bytes, buf.n, flags);
    *vec = ReadVectorResult(msp, buf, count);
    return count >= 0;
}
