// Calling an ML function from runtime code.
#include "ml-globals.h"
#include "ml-state.h"
#include "run-ml.h"

// Sets up the ML registers for one call, runs it and returns what argReg then holds.
MLValue ApplyMLFn(MLState* msp, MLValue f, MLValue arg, bool useCont)
{
    InitMLState(msp);
    msp->exnPtr = StaticValue(handle_v);
    msp->varPtr = MLUnit;
    msp->argReg = arg;
    if (!useCont)
        msp->contReg = return_c;
    // RunML starts at the pc this sets.
    EnterClosure(msp, f);
    RunML(msp);
    return msp->argReg;
}
