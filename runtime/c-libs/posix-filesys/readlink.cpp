// readlink: the contents of a symbolic link, of any length.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

namespace {

constexpr size_t StackBufSzB = 1024;
constexpr size_t MinHeapBufSzB = 2048;
// Far beyond what any kernel puts in a link (a page for a symbolic link
// and for the names of procfs links): a link that still fills a buffer of
// this size is a failure.
constexpr size_t MaxHeapBufSzB = size_t(1) << 20;

// The contents of a link longer than the stack buffer.  lstat's size is
// only a hint (procfs links report 0, and a link may change between the
// calls), so a read that fills the buffer is retried in one twice as big.
MLValue ReadLongLink(MLState* msp, const char* path)
{
    struct stat st;
    if (lstat(path, &st) < 0)
        return RaiseSysError(msp, nullptr, "<readlink>");
    size_t size = std::max(size_t(st.st_size) + 1, MinHeapBufSzB);
    for (; size <= MaxHeapBufSzB; size *= 2) {
        char* buf = static_cast<char*>(malloc(size));
        if (buf == nullptr)
            return RaiseSysError(msp, "out of malloc memory", "<readlink>");
        ssize_t len = readlink(path, buf, size);
        if (len < 0) {
            int err = errno;
            free(buf);
            errno = err;
            return RaiseSysError(msp, nullptr, "<readlink>");
        }
        if (size_t(len) < size) {
            buf[len] = '\0';
            MLValue s = ML_CString(msp, buf);
            free(buf);
            return s;
        }
        free(buf);
    }
    return RaiseSysError(msp, "readlink failure", "<readlink>");
}

}  // namespace

MLValue _ml_P_FileSys_readlink(MLState* msp, MLValue arg)
{
    const char* path = StringChars(arg);
    char buf[StackBufSzB];
    ssize_t len = readlink(path, buf, sizeof buf);
    if (len < 0)
        return RaiseSysError(msp, nullptr, "<readlink>");
    if (size_t(len) < sizeof buf) {
        buf[len] = '\0';
        return ML_CString(msp, buf);
    }
    return ReadLongLink(msp, path);
}
