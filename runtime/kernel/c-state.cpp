// Keeping C-held ML values alive across a run of ML code: they travel in a
// heap object in calleeSave[0], which ML code preserves up to its return and
// the collector keeps current meanwhile.
#include <cstdarg>

#include "ml-globals.h"
#include "ml-state.h"

void SaveCState(MLState* msp, ...)
{
    va_list ap;
    va_start(ap, msp);
    int k = 0;
    while (va_arg(ap, MLValue*) != nullptr)
        k++;
    va_end(ap);

    Word* p = msp->allocPtr;
    p[0] = MakeDesc(k, TagArrayData);
    // With no variable the object still gets a data word, which a collection
    // needs to write its forward pointer into.
    p[1] = MLUnit;
    va_start(ap, msp);
    for (int i = 0; i < k; i++)
        p[1 + i] = *va_arg(ap, MLValue*);
    va_end(ap);
    msp->allocPtr = p + 1 + (k > 0 ? k : 1);
    msp->calleeSave[0] = PtrToML(p + 1);
    msp->contReg = return_c;
}

void RestoreCState(MLState* msp, ...)
{
    MLValue obj = msp->calleeSave[0];
    uint64_t n = GetDescLen(ObjDesc(obj));
    va_list ap;
    va_start(ap, msp);
    for (uint64_t i = 0; i < n; i++)
        *va_arg(ap, MLValue*) = PtrOf(obj)[i];
    va_end(ap);
}
