// listerrors: every (number, name) pair of the known errors, in table
// order.  Never raises.
#include "ml-alloc.h"
#include "posix-error.h"

MLValue _ml_P_Error_listerrors(MLState* msp, MLValue arg)
{
    return ML_SysConstList(msp, &_ErrorNo);
}
