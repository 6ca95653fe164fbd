// dlclose: gives back one open of a handle; does nothing for a handle with
// no opens left.  The loader's answer is not reported.
#include <dlfcn.h>

#include "cfun-values.h"
#include "dl-handles.h"
#include "unix-dynload.h"

MLValue _ml_U_Dynload_dlclose(MLState* msp, MLValue arg)
{
    void* handle = reinterpret_cast<void*>(WORD_MLtoC(arg));
    if (!HasOpens(handle)) {
        NoteInvalidHandle();
        return MLUnit;
    }
    CountClose(handle);
    NoteLoaderCall();
    dlclose(handle);
    return MLUnit;
}
