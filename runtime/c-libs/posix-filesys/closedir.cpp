// closedir: closes a directory stream; after it, the stream is no stream.
#include <cerrno>
#include <dirent.h>

#include "dir-streams.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_closedir(MLState* msp, MLValue arg)
{
    DIR* dir = OpenDirStream(arg);
    if (dir == nullptr) {
        errno = EBADF;
        return RaiseSysError(msp, nullptr, "<closedir>");
    }
    // closedir frees the stream even when it reports a failure.
    RemoveDirStream(dir);
    if (closedir(dir) < 0)
        return RaiseSysError(msp, nullptr, "<closedir>");
    return MLUnit;
}
