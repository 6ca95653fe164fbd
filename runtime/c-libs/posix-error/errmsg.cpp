// errmsg: the platform's text for an error number.  Never raises.
#include <cstdio>
#include <cstring>

#include "ml-alloc.h"
#include "posix-error.h"

MLValue _ml_P_Error_errmsg(MLState* msp, MLValue arg)
{
    int err = int(INT_MLtoC(arg));
    const char* text = strerror(err);
    char unknown[64];
    if (text == nullptr) {
        snprintf(unknown, sizeof unknown, "<unknown error %d>", err);
        text = unknown;
    }
    return ML_CString(msp, text);
}
