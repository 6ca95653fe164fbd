// pipe: a new pipe as (read end, write end).
#include <unistd.h>

#include "heap-alloc.h"
#include "ml-exceptions.h"
#include "posix-io.h"

MLValue _ml_P_IO_pipe(MLState* msp, MLValue arg)
{
    int fds[2];
    if (pipe(fds) == -1)
        return RaiseSysError(msp, nullptr, "<pipe>");
    Word* ends = AllocSmall(msp, DescPair, 2);
    ends[0] = INT_CtoML(fds[0]);
    ends[1] = INT_CtoML(fds[1]);
    return PtrToML(ends);
}
