// The profiling tick (SIGVTALRM): one more in the word of the count array
// that the profiling index selects.  Index 0 is the runtime's own code, 1
// and 2 the minor and major collections, the rest ML code's.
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
