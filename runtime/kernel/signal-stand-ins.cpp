// Stand-ins for the signal-delivery functions that the run loop calls
// (declared in run-ml-signals.h), until signal delivery is written: each
// stops the process, so that no signal is taken as delivered.  The file goes
// when the real functions arrive.
#include "messages.h"
#include "run-ml-signals.h"

void ChooseSignal(VProcState*)
{
    Die("cannot deliver a signal: signal delivery is not built into this runtime");
}

MLValue MakeHandlerArg(MLState*, MLValue)
{
    Die("cannot start a signal handler: signal delivery is not built into this runtime");
}

void LoadResumeState(MLState*)
{
    Die("cannot resume after a signal: signal delivery is not built into this runtime");
}
