// Arithmetic faults.  A SIGFPE in ML code (an integer division fault) is
// turned into a ReqFault request at the faulting instruction: the handler
// notes the instruction and returns into request_fault instead, which finds
// the ML frame from the stack pointer, as ML code keeps it at the frame
// base.  A SIGFPE anywhere else is a bug of the runtime.
#include "asm-entries.h"
#include "messages.h"
#include "ml-state.h"
#include "signal-context.h"
#include "signal-install.h"
#include "signals.h"

void InitFaultHandlers() { InstallSigHandler(SIGFPE, FaultHandler); }

void FaultHandler(int sig, siginfo_t*, void* context)
{
    VProcState* vsp = VProc;
    uint64_t pc = SigContextPC(context);
    if (vsp == nullptr || !vsp->inML) Die("bogus fault not in ML: pc = %p, sig = %d\n", reinterpret_cast<void*>(pc), sig);
    vsp->mlState->faultPC = pc;
    SetSigContextPC(context, reinterpret_cast<uint64_t>(&request_fault));
}
