// readdir: the next name of a directory stream other than "." and "..";
// the empty string at the end.
#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "dir-streams.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "posix-filesys.h"

namespace {

bool IsDotOrDotDot(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}  // namespace

MLValue _ml_P_FileSys_readdir(MLState* msp, MLValue arg)
{
    DIR* dir = OpenDirStream(arg);
    if (dir == nullptr) {
        errno = EBADF;
        return RaiseSysError(msp, nullptr, "<readdir>");
    }
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                return RaiseSysError(msp, nullptr, "<readdir>");
            return StaticValue(_ML_string0);
        }
        if (!IsDotOrDotDot(entry->d_name))
            return ML_CString(msp, entry->d_name);
    }
}
