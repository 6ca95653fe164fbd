// getSigState: the state of a signal.  A code that SigTbl does not hold is
// refused here, since the kernel treats it as a fatal error of the runtime.
#include <cerrno>

#include "ml-exceptions.h"
#include "ml-state.h"
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_getsigstate(MLState* msp, MLValue arg)
{
    int64_t code = SignalCode(arg);
    if (SigTblIndex(code) < 0) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<getsigstate>");
    }
    return INT_CtoML(GetSignalState(msp->vproc, int(code)));
}
