// setSigState: sets a signal's state.  A code that SigTbl does not hold or
// a state outside 0 to 2 is refused here, before anything changes, since
// the kernel treats either as a fatal error of the runtime.
#include <cerrno>

#include "ml-exceptions.h"
#include "ml-state.h"
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_setsigstate(MLState* msp, MLValue arg)
{
    int64_t code = SignalCode(RecSel(arg, 0));
    int64_t state = INT_MLtoC(RecSel(arg, 1));
    if (SigTblIndex(code) < 0 || state < SigStateIgnore || state > SigStateEnabled) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<setsigstate>");
    }
    SetSignalState(msp->vproc, int(code), int(state));
    return MLUnit;
}
