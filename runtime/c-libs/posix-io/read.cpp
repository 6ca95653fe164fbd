// read: up to n bytes from a descriptor, as a new byte vector.
#include <unistd.h>

#include "byte-range.h"
#include "ml-globals.h"
#include "posix-io.h"
#include "read-vector.h"

// (descriptor, n).  Without data (n = 0, end of file) the result is the
// empty string; n = 0 reads nothing, whatever the descriptor.  A larger n
// is cut to what one read into a new vector asks for (read-vector.h): the
// length of the next message on a message socket that tells it, else the
// allocation space.
MLValue _ml_P_IO_read(MLState* msp, MLValue arg)
{
    int fd = int(INT_MLtoC(RecSel(arg, 0)));
    int64_t n = INT_MLtoC(RecSel(arg, 1));
    if (n < 0)
        return RaiseBadRange(msp, "<read>");
    if (n == 0)
        return StaticValue(_ML_string0);

    ReadVectorBuf buf;
    if (!NewReadVectorBuf(msp, fd, uint64_t(n), 0, &buf))
        return RaiseSysError(msp, nullptr, "<read>");
    ssize_t got = read(fd, buf.bytes, buf.n);
    MLValue vec = ReadVectorResult(msp, buf, got);
    if (got < 0)
        return RaiseSysError(msp, nullptr, "<read>");
    return vec;
}
