// rewinddir: starts a directory stream again; never fails, and does
// nothing to a value that is no open stream.
#include <dirent.h>

#include "dir-streams.h"
#include "posix-filesys.h"

MLValue _ml_P_FileSys_rewinddir(MLState* msp, MLValue arg)
{
    if (DIR* dir = OpenDirStream(arg))
        rewinddir(dir);
    return MLUnit;
}
