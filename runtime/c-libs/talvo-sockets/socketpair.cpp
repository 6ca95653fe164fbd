// socketPair: two connected sockets of (family, type, protocol), in the
// order the system gives them.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_socketpair(MLState* msp, MLValue arg)
{
    int fds[2];
    if (socketpair(int(INT_MLtoC(RecSel(arg, 0))), int(INT_MLtoC(RecSel(arg, 1))), int(INT_MLtoC(RecSel(arg, 2))), fds) < 0)
        return RaiseSysError(msp, nullptr, "<socketpair>");
    return MakePair(msp, INT_CtoML(fds[0]), INT_CtoML(fds[1]));
}
