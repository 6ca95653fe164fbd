// pause: waits until a signal has arrived; at once when one is counted and
// not yet delivered.
#include "ml-state.h"
#include "signals.h"
#include "talvo-sig.h"

MLValue _ml_Sig_pause(MLState* msp, MLValue)
{
    PauseUntilSignal(msp->vproc);
    return MLUnit;
}
