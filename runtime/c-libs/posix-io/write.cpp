// write: writes the first bytes of a byte vector.
#include <unistd.h>

#include "byte-range.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, vector, n) -> bytes written
MLValue _ml_P_IO_write(MLState* msp, MLValue arg)
{
    MLValue vec = RecSel(arg, 1);
    int64_t n = INT_MLtoC(RecSel(arg, 2));
    if (!InSequence(0, n, SeqLen(vec)))
        return RaiseBadRange(msp, "<write>");
    ssize_t put = write(int(INT_MLtoC(RecSel(arg, 0))), PtrOf<char>(SeqData(vec)), size_t(n));
    if (put < 0)
        return RaiseSysError(msp, nullptr, "<write>");
    return INT_CtoML(put);
}
