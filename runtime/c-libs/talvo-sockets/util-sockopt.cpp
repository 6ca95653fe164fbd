// Socket options that hold one int, and the six flags at the socket level
// that share this file's location string.
#include "sock-util.h"
#include "talvo-sock.h"

// Queries or sets socket options that hold one int. The ctl functions pass their option number to
// _util_Sock_ControlFlg, which fixes the level and location for SockCtlFlag. That function and
// SockCtlInt decode the ML option, and SockOptInt makes the system call.
bool SockOptInt(int fd, int level, int option, bool set, int* value)
{
    if (set) return setsockopt(fd, level, option, value, sizeof *value) == 0;
    socklen_t len = sizeof *value;
    return getsockopt(fd, level, option, value, &len) == 0;
}

MLValue SockCtlFlag(MLState* msp, MLValue arg, int level, int option, const char* location)
{
    MLValue opt = RecSel(arg, 1);
    // SOME true gives 1 and SOME false 0. NONE also gives 0, which the query overwrites; the &&
    // keeps RecSel off NONE.
    int value = opt != MLNone && RecSel(opt, 0) == MLTrue;
    if (!SockOptInt(SocketOf(RecSel(arg, 0)), level, option, opt != MLNone, &value))
        return RaiseSysError(msp, nullptr, location);
    return BoolToML(value != 0);
}

MLValue SockCtlInt(MLState* msp, MLValue arg, int option, const char* location)
{
    MLValue opt = RecSel(arg, 1);
    int value = opt != MLNone ? int(INT_MLtoC(RecSel(opt, 0))) : 0;
    if (!SockOptInt(SocketOf(RecSel(arg, 0)), SOL_SOCKET, option, opt != MLNone, &value))
        return RaiseSysError(msp, nullptr, location);
    // After a set this is the number passed in, not one read back, so a system that adjusts buffer
    // sizes may hold another.
    return INT_CtoML(value);
}

MLValue _util_Sock_ControlFlg(MLState* msp, MLValue arg, int option)
{
    return SockCtlFlag(msp, arg, SOL_SOCKET, option, "<util-sockopt>");
}

MLValue _ml_Sock_ctlDEBUG(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_DEBUG); }
MLValue _ml_Sock_ctlREUSEADDR(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_REUSEADDR); }
MLValue _ml_Sock_ctlKEEPALIVE(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_KEEPALIVE); }
MLValue _ml_Sock_ctlDONTROUTE(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_DONTROUTE); }
MLValue _ml_Sock_ctlBROADCAST(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_BROADCAST); }
MLValue _ml_Sock_ctlOOBINLINE(MLState* msp, MLValue arg) { return _util_Sock_ControlFlg(msp, arg, SO_OOBINLINE); }
