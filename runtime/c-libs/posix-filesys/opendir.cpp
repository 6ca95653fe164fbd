// opendir: opens a directory stream.  ML code holds the DIR* itself, an
// address outside the heap that the collector leaves alone.
#include <dirent.h>

#include "dir-streams.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_opendir(MLState* msp, MLValue arg)
{
    DIR* dir = opendir(StringChars(arg));
    if (dir == nullptr)
        return RaiseSysError(msp, nullptr, "<opendir>");
    AddDirStream(dir);
    return PtrToML(dir);
}
