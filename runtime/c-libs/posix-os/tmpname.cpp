// tmpname: the name of a new empty file, made from a fixed template by
// mkstemp, which gives it mode 0600; the file stays.
#include <unistd.h>

#include <cstdlib>

#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-os.h"

MLValue _ml_OS_tmpname(MLState* msp, MLValue arg)
{
    char name[] = "/var/tmp//TALVO-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return RaiseSysError(msp, nullptr, "<tmpname>");
    close(fd);
    return ML_CString(msp, name);
}
