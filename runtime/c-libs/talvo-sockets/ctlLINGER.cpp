// ctlLINGER: NONE queries; SOME NONE turns lingering off, SOME (SOME t) on
// with t seconds.  NONE when lingering is off, else SOME t.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_ctlLINGER(MLState* msp, MLValue arg)
{
    int fd = SocketOf(RecSel(arg, 0));
    MLValue opt = RecSel(arg, 1);
    struct linger l = {};
    static_assert(sizeof l == 8);
    if (opt == MLNone) {
        socklen_t len = sizeof l;
        if (getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) < 0)
            return RaiseSysError(msp, nullptr, "<ctlLINGER>");
    } else {
        MLValue time = RecSel(opt, 0);
        if (time != MLNone) {
            l.l_onoff = 1;
            l.l_linger = int(INT_MLtoC(RecSel(time, 0)));
        }
        if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0)
            return RaiseSysError(msp, nullptr, "<ctlLINGER>");
    }
    if (l.l_onoff == 0) return MLNone;
    return MakeSome(msp, INT_CtoML(l.l_linger));
}
