// dlopen: a handle of a shared library, or of the program itself for NONE;
// 0 when it cannot be opened.  lazy (true) binds functions on first call,
// else at once; global makes the library's symbols available to libraries
// opened later.
#include <dlfcn.h>

#include "cfun-values.h"
#include "dl-handles.h"
#include "unix-dynload.h"

MLValue _ml_U_Dynload_dlopen(MLState* msp, MLValue arg)
{
    MLValue pathOpt = RecSel(arg, 0);
    const char* path = pathOpt == MLNone ? nullptr : StringChars(RecSel(pathOpt, 0));
    int mode = RecSel(arg, 1) == MLTrue ? RTLD_LAZY : RTLD_NOW;
    if (RecSel(arg, 2) == MLTrue) mode |= RTLD_GLOBAL;
    NoteLoaderCall();
    void* handle = dlopen(path, mode);
    if (handle != nullptr) CountOpen(handle);
    return WORD_CtoML(msp, reinterpret_cast<uint64_t>(handle));
}
