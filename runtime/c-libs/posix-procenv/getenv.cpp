// getenv: SOME of a variable's value, NONE when it is not set.
#include <cstdlib>

#include "cfun-values.h"
#include "ml-alloc.h"
#include "posix-procenv.h"

MLValue _ml_P_ProcEnv_getenv(MLState* msp, MLValue arg)
{
    const char* value = getenv(StringChars(arg));
    if (value == nullptr)
        return MLNone;
    // A long value goes to generation 1, possibly after a collection, which
    // leaves the allocation space empty; a short one leaves the room of the
    // call for the option.
    MLValue s = ML_CString(msp, value);
    return MakeSome(msp, s);
}
