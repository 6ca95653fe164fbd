#include "read-vector.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "heap-alloc.h"
#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"

namespace {

// String data: the bytes and at least one zero byte after them.
size_t DataWordsFor(size_t count) { return count / WordSzB + 1; }

bool IsMessageSocket(int fd)
{
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return false;
    return type == SOCK_DGRAM || type == SOCK_SEQPACKET;
}

// The room for one read of up to n from fd; -1 with errno set when the
// length of the next message cannot be had.  The peek takes the call's own
// flags and blocks, or finds the queue empty, just as the read itself
// would, and fails as it would.
int64_t ReadSize(MLState* msp, int fd, uint64_t n, int flags)
{
    uint64_t max = msp->heap->allocSzB;
    if (n <= max || !IsMessageSocket(fd)) return int64_t(ReadVectorSize(n, max, std::nullopt));
    ssize_t next = recv(fd, nullptr, 0, flags | MSG_PEEK | MSG_TRUNC);
    if (next < 0) return -1;
    return int64_t(ReadVectorSize(n, max, uint64_t(next)));
}

}  // namespace

uint64_t ReadVectorSize(uint64_t n, uint64_t allocSzB, std::optional<uint64_t> peeked)
{
    uint64_t limit = peeked.value_or(0) != 0 ? *peeked : allocSzB;
    return n < limit ? n : limit;
}

bool NewReadVectorBuf(MLState* msp, int fd, uint64_t n, int flags, ReadVectorBuf* buf)
{
    int64_t size = ReadSize(msp, fd, n, flags);
    if (size < 0) return false;
    size_t words = DataWordsFor(size_t(size));
    if (words > SmallObjMaxWords && !Gen1CanHold(msp, StringIndex, ObjBytes(words))) {
        errno = ENOMEM;
        return false;
    }
    MLValue raw = ML_AllocRaw(msp, words);
    *buf = {raw, PtrOf<unsigned char>(raw), size_t(size)};
    return true;
}

MLValue ReadVectorResult(MLState* msp, const ReadVectorBuf& buf, ssize_t count)
{
    if (count <= 0) {
        int err = errno;
        ML_ShrinkRaw(msp, buf.raw, 0);
        errno = err;
        return StaticValue(_ML_string0);
    }
    size_t words = DataWordsFor(size_t(count));
    memset(buf.bytes + count, 0, words * WordSzB - size_t(count));
    ML_ShrinkRaw(msp, buf.raw, words);
    return AllocSeqHeader(msp, DescString, PtrOf(buf.raw), size_t(count));
}
