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

// The bytes that one read of up to n from fd may use; -1 with errno set
// when the length of the next message cannot be had.  The peek takes the
// call's own flags and blocks, or finds the queue empty, just as the read
// itself would, and fails as it would.  A message of no bytes gets a byte
// of room: read of nothing on a socket leaves the message queued.
int64_t ReadSize(MLState* msp, int fd, uint64_t n, int flags)
{
    uint64_t max = msp->heap->allocSzB;
    if (n <= max) return int64_t(n);
    if (!IsMessageSocket(fd)) return int64_t(max);
    ssize_t next = recv(fd, nullptr, 0, flags | MSG_PEEK | MSG_TRUNC);
    if (next < 0) return -1;
    uint64_t want = next == 0 ? 1 : uint64_t(next);
    return int64_t(want < n ? want : n);
}

}  // namespace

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
