// getcwd: the path of the working directory, of any length.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

namespace {

constexpr size_t StackBufSzB = 1024;
constexpr size_t FirstHeapBufSzB = 2048;

}  // namespace

// A path that does not fit the stack buffer is tried in malloc'd buffers
// of twice the size each time getcwd says ERANGE; each is freed once its
// string is in the heap.
MLValue _ml_P_FileSys_getcwd(MLState* msp, MLValue arg)
{
    char path[StackBufSzB];
    if (getcwd(path, sizeof path) != nullptr)
        return ML_CString(msp, path);

    for (size_t size = FirstHeapBufSzB; errno == ERANGE; size *= 2) {
        char* buf = static_cast<char*>(malloc(size));
        if (buf == nullptr)
            return RaiseSysError(msp, "no malloc memory", "<getcwd>");
        if (getcwd(buf, size) != nullptr) {
            MLValue s = ML_CString(msp, buf);
            free(buf);
            return s;
        }
        int err = errno;
        free(buf);
        errno = err;
    }
    return RaiseSysError(msp, nullptr, "<getcwd>");
}
