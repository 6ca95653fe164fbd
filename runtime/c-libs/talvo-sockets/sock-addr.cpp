// Socket addresses between ML code's layout {length byte, family byte,
// fields} and this system's {16-bit family, fields}.
#include <netinet/in.h>

#include <cstring>

#include "ml-alloc.h"
#include "ml-globals.h"
#include "sock-util.h"

// Converts addresses in both directions by rewriting just the first two bytes. An ML address is
// copied into a zeroed system structure, while a reported one is patched in the caller's buffer
// and then copied to the ML heap by MLByteVector, which MLInetAddr also ends in.
bool SockAddrFromML(MLValue addr, SysSockAddr* out)
{
    int64_t len = SeqLen(addr);
    if (len < 2 || len > int64_t(sizeof out->ss)) {
        errno = EINVAL;
        return false;
    }
    const unsigned char* bytes = PtrOf<unsigned char>(SeqData(addr));
    memset(&out->ss, 0, sizeof out->ss);
    memcpy(&out->ss, bytes, size_t(len));
    out->ss.ss_family = bytes[1];
    out->len = socklen_t(len);
    return true;
}

MLValue MLByteVector(MLState* msp, const void* src, size_t len)
{
    if (len == 0) return StaticValue(_ML_string0);
    // The data is rounded up to whole words, but the header keeps the exact length: for len 5, 8
    // bytes are copied and the vector's length is 5.
    MLValue data = ML_CData(msp, src, (len + WordSzB - 1) & ~(WordSzB - 1));
    return AllocSeqHeader(msp, DescString, PtrOf(data), len);
}

MLValue MLSockAddr(MLState* msp, SockAddrBuf* buf)
{
    static_assert(SockAddrBuf::SzB % WordSzB == 0);
    size_t len = buf->len < SockAddrBuf::SzB ? buf->len : SockAddrBuf::SzB;
    if (len >= 2) {
        // Read first, because the two writes below overwrite the bytes that hold it.
        sa_family_t family = buf->sa()->sa_family;
        buf->bytes[0] = 0;
        buf->bytes[1] = static_cast<unsigned char>(family);
    }
    return MLByteVector(msp, buf->bytes, len);
}

MLValue MLInetAddr(MLState* msp, const void* addr4, int64_t port)
{
    alignas(WordSzB) unsigned char bytes[16] = {0, AF_INET};
    uint16_t netPort = htons(uint16_t(port));
    memcpy(bytes + 2, &netPort, 2);
    memcpy(bytes + 4, addr4, 4);
    return MLByteVector(msp, bytes, sizeof bytes);
}
