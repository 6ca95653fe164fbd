// fcntl_gfd: the descriptor flags ("cloexec").
#include <fcntl.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// Returns the F_GETFD result as a word, in which FD_CLOEXEC can be tested; only -1 counts as
// failure.
MLValue _ml_P_IO_fcntl_gfd(MLState* msp, MLValue arg)
{
    int flags = fcntl(int(INT_MLtoC(arg)), F_GETFD);
    if (flags == -1)
        return RaiseSysError(msp, nullptr, "<fcntl_gfd>");
    return WORD_CtoML(msp, uint64_t(int64_t(flags)));
}
