// debug: the string's text onto the debug stream, never read as a format.
#include "messages.h"
#include "talvo-runt.h"

MLValue _ml_RunT_debug(MLState* msp, MLValue arg)
{
    SayDebug("%s", StringChars(arg));
    return MLUnit;
}
