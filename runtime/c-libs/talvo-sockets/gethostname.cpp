// getHostName: this host's name.
#include <unistd.h>

#include "ml-alloc.h"
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_NetDB_gethostname(MLState* msp, MLValue)
{
    char name[256];
    if (gethostname(name, sizeof name) < 0) return RaiseSysError(msp, nullptr, "<gethostname>");
    // POSIX leaves open whether a truncated name is terminated, so the last byte is forced to
    // zero.
    name[sizeof name - 1] = '\0';
    return ML_CString(msp, name);
}
