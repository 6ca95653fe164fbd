// dlerror: SOME text of the last dynamic-loading error, NONE when there has
// been none since the last dlerror.
#include <dlfcn.h>

#include "cfun-values.h"
#include "dl-handles.h"
#include "ml-alloc.h"
#include "unix-dynload.h"

MLValue _ml_U_Dynload_dlerror(MLState* msp, MLValue arg)
{
    const char* text = dlerror();  // consumed also when replaced below
    if (TakeInvalidHandle())
        text = "invalid handle";
    if (text == nullptr)
        return MLNone;
    MLValue s = ML_CString(msp, text);
    return MakeSome(msp, s);
}
