// toUnixAddr: the Unix-domain address of a path: family UNIX, then the
// path's bytes without a terminating zero.
#include <sys/un.h>

#include <cstring>

#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_tounixaddr(MLState* msp, MLValue arg)
{
    // sun_path holds a path of up to 107 bytes and the zero that the
    // system's own addresses end with; a longer one would overrun it.
    size_t len = size_t(SeqLen(arg));
    if (len >= sizeof(sockaddr_un::sun_path)) {
        errno = ENAMETOOLONG;
        return RaiseSysError(msp, nullptr, "<tounixaddr>");
    }
    // Zeroed, and larger than sockaddr_un, so that the address can be
    // copied in whole words.
    sockaddr_storage ss = {};
    static_assert(sizeof ss >= sizeof(sockaddr_un) + WordSzB);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&ss);
    bytes[1] = AF_UNIX;
    memcpy(bytes + offsetof(sockaddr_un, sun_path), StringChars(arg), len);
    return MLByteVector(msp, bytes, len + offsetof(sockaddr_un, sun_path));
}
