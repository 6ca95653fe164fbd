// ctlRCVBUF: the receive buffer's size.  This system doubles a size that is
// set, so a later query answers what the kernel keeps.
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_ctlRCVBUF(MLState* msp, MLValue arg) { return SockCtlInt(msp, arg, SO_RCVBUF, "<ctlRCVBUF>"); }
