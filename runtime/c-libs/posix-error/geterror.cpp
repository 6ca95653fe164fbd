// geterror: (number, name) of an error number, or (-1, "<UNKNOWN>") for a
// number without a name.  Never raises.
#include "ml-alloc.h"
#include "posix-error.h"

MLValue _ml_P_Error_geterror(MLState* msp, MLValue arg)
{
    return ML_SysConst(msp, &_ErrorNo, int(INT_MLtoC(arg)));
}
