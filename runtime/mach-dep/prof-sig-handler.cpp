// The profiling tick (SIGVTALRM): one more in the word of the count array
// that the profiling index (ProfIndex, ml-globals.h) selects.
#include "ml-globals.h"
#include "signal-install.h"
#include "signals.h"

MLValue ProfCntArray = MLUnit;

// The raw word is counted, not the tagged integer it holds.  An index
// outside the array, which only a wrong index in ML code gives, loses the
// tick.
void ProfSigHandler(int, siginfo_t*, void*)
{
    MLValue counts = ProfCntArray;
    if (!IsBoxed(counts)) return;
    int32_t i = int32_t(_ProfCurrent.word >> 1);
    if (i < 0 || i >= SeqLen(counts)) return;
    PtrOf(SeqData(counts))[i] += 1;
}

void EnableProfSignals() { InstallSigHandler(SIGVTALRM, ProfSigHandler); }

void DisableProfSignals() { InstallSigAction(SIGVTALRM, SIG_DFL); }
