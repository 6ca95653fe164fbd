// lseek: moves the file position; the new position.
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, offset, whence)
MLValue _ml_P_IO_lseek(MLState* msp, MLValue arg)
{
    off_t offset = off_t(WORD_MLtoC(RecSel(arg, 1)));
    off_t pos = lseek(int(INT_MLtoC(RecSel(arg, 0))), offset, int(INT_MLtoC(RecSel(arg, 2))));
    if (pos < 0)
        return RaiseSysError(msp, nullptr, "<lseek>");
    return WORD_CtoML(msp, uint64_t(pos));
}
