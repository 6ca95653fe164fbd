// writebuf: writes bytes of a byte vector or array from an offset on.
#include <unistd.h>

#include "byte-range.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, bytes, n, offset) -> bytes written
MLValue _ml_P_IO_writebuf(MLState* msp, MLValue arg)
{
    MLValue buf = RecSel(arg, 1);
    int64_t n = INT_MLtoC(RecSel(arg, 2));
    int64_t offset = INT_MLtoC(RecSel(arg, 3));
    if (!InSequence(offset, n, SeqLen(buf)))
        return RaiseBadRange(msp, "<writebuf>");
    ssize_t put = write(int(INT_MLtoC(RecSel(arg, 0))), PtrOf<char>(SeqData(buf)) + offset, size_t(n));
    if (put < 0)
        return RaiseSysError(msp, nullptr, "<writebuf>");
    return INT_CtoML(put);
}
