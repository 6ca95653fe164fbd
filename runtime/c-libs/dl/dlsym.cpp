// dlsym: the address of a symbol of an open library; 0 when it is not
// found or the handle has no opens left.
#include <dlfcn.h>

#include "cfun-values.h"
#include "dl-handles.h"
#include "unix-dynload.h"

MLValue _ml_U_Dynload_dlsym(MLState* msp, MLValue arg)
{
    void* handle = reinterpret_cast<void*>(WORD_MLtoC(RecSel(arg, 0)));
    void* addr = nullptr;
    if (HasOpens(handle)) {
        NoteLoaderCall();
        addr = dlsym(handle, StringChars(RecSel(arg, 1)));
    } else {
        NoteInvalidHandle();
    }
    return WORD_CtoML(msp, reinterpret_cast<uint64_t>(addr));
}
