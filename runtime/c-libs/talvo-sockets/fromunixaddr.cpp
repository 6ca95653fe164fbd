// fromUnixAddr: the path of a Unix-domain address: its bytes from byte 2 to
// the first zero or the end.  Addresses the system makes count the zero;
// an unnamed socket's holds no path at all ("").
#include <cstring>
#include <string>

#include "ml-alloc.h"
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_fromunixaddr(MLState* msp, MLValue arg)
{
    int64_t len = SeqLen(arg);
    if (len < 2) return RaiseInvalid(msp, "<fromunixaddr>");
    // Copied out first: a long path's string may need a collection, which
    // moves the address.
    const char* bytes = PtrOf<char>(SeqData(arg)) + 2;
    std::string path(bytes, strnlen(bytes, size_t(len - 2)));
    return ML_CString(msp, path.c_str());
}
