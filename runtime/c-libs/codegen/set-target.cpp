// setTarget: NONE for the machine's own target, SOME name for another.
#include "codegen.h"

MLValue _ml_CodeGen_setTarget(MLState* msp, MLValue arg)
{
    return llvm_setTarget(arg == MLNone ? nullptr : StringChars(RecSel(arg, 0)));
}
