// Receiving into a new byte vector, shared by recv and recvFrom.
#include <cstring>

#include "ml-alloc.h"
#include "ml-globals.h"
#include "sock-util.h"

bool RecvVector(MLState* msp, MLValue arg, SockAddrBuf* from, MLValue* vec)
{
    int fd = SocketOf(RecSel(arg, 0));
    int64_t n = INT_MLtoC(RecSel(arg, 1));
    int flags = RecvFlags(RecSel(arg, 2), RecSel(arg, 3));
    if (n < 0) {
        errno = EINVAL;
        return false;
    }
    // The largest vector the call can fill, shrunk to what it filled.  On
    // failure or no data the object is shrunk to one word, so that a
    // non-blocking loop of large reads leaves no large garbage behind.
    MLValue raw = ML_AllocRaw(msp, size_t(n + 7) / 8);
    unsigned char* bytes = PtrOf<unsigned char>(raw);
    ssize_t count = from != nullptr ? recvfrom(fd, bytes, size_t(n), flags, from->sa(), &from->len)
                                    : recv(fd, bytes, size_t(n), flags);
    if (count <= 0) {
        int err = errno;
        ML_ShrinkRaw(msp, raw, 0);
        errno = err;
        *vec = StaticValue(_ML_string0);
        return count == 0;
    }
    size_t tail = size_t(count) % WordSzB;
    if (tail != 0) memset(bytes + count, 0, WordSzB - tail);
    if (count < n) ML_ShrinkRaw(msp, raw, (size_t(count) + 7) / 8);
    *vec = AllocSeqHeader(msp, DescString, PtrOf(raw), size_t(count));
    return true;
}
