// readbuf: reads into a byte array.
#include <unistd.h>

#include "byte-range.h"
#include "ml-exceptions.h"
#include "posix-io.h"

// (descriptor, array, n, offset) -> bytes read: up to n bytes into the
// array from offset on.
MLValue _ml_P_IO_readbuf(MLState* msp, MLValue arg)
{
    MLValue array = RecSel(arg, 1);
    int64_t n = INT_MLtoC(RecSel(arg, 2));
    int64_t offset = INT_MLtoC(RecSel(arg, 3));
    if (!InSequence(offset, n, SeqLen(array)))
        return RaiseBadRange(msp, "<readbuf>");
    ssize_t got = read(int(INT_MLtoC(RecSel(arg, 0))), PtrOf<char>(SeqData(array)) + offset, size_t(n));
    if (got < 0)
        return RaiseSysError(msp, nullptr, "<readbuf>");
    return INT_CtoML(got);
}
