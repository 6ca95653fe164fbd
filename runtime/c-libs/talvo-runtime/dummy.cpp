// dummy: a C function that does nothing, to measure the cost of a call.
#include "talvo-runt.h"

MLValue _ml_RunT_dummy(MLState* msp, MLValue arg)
{
    return MLUnit;
}
