// fcntl_sfd: sets the descriptor flags.
#include <fcntl.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, flags)
MLValue _ml_P_IO_fcntl_sfd(MLState* msp, MLValue arg)
{
    if (fcntl(int(INT_MLtoC(RecSel(arg, 0))), F_SETFD, int(WORD_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<fcntl_sfd>");
    return MLUnit;
}
