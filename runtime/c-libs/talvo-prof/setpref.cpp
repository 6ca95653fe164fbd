// setTimeArray: installs (SOME a) or removes (NONE) the profile count array.
//
// The profiling tick must never find ProfCntArray unit while its handler is
// installed: the array is stored before the handler goes in, and the handler
// goes before the array is cleared.  While an array is set, ProfCntArray is
// a C root, so collections keep the array and follow it when it moves.
#include "ml-globals.h"
#include "signals.h"
#include "talvo-prof.h"

namespace {

void AddProfRoot() { CRoots[NumCRoots++] = &ProfCntArray; }

void RemoveProfRoot()
{
    for (int i = 0; i < NumCRoots; i++) {
        if (CRoots[i] == &ProfCntArray) {
            CRoots[i] = CRoots[--NumCRoots];
            return;
        }
    }
}

}  // namespace

MLValue _ml_Prof_setpref(MLState*, MLValue arg)
{
    bool wasSet = ProfCntArray != MLUnit;
    if (arg != MLNone) {
        ProfCntArray = RecSel(arg, 0);
        if (!wasSet) {
            AddProfRoot();
            EnableProfSignals();
        }
    } else if (wasSet) {
        // A tick after the handler is gone would take SIGVTALRM's default
        // action and end the process, so the timer stops first.
        SetProfTimer(false);
        RemoveProfRoot();
        DisableProfSignals();
        ProfCntArray = MLUnit;
    }
    return MLUnit;
}
