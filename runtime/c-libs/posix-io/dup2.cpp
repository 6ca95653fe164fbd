// dup2: makes the second descriptor refer to the open file of the first,
// closing what it referred to before.
#include <unistd.h>

#include "ml-exceptions.h"
#include "posix-io.h"

// (old, new)
MLValue _ml_P_IO_dup2(MLState* msp, MLValue arg)
{
    if (dup2(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1)))) < 0)
        return RaiseSysError(msp, nullptr, "<dup2>");
    return MLUnit;
}
