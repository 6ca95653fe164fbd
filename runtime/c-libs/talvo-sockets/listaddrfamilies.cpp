// listAddrFamilies: every row of _Sock_AddrFamily, in table order.
#include "ml-alloc.h"
#include "sock-util.h"
#include "talvo-sock.h"

MLValue _ml_Sock_listaddrfamilies(MLState* msp, MLValue) { return ML_SysConstList(msp, &_Sock_AddrFamily); }
