// The functions of the dynamic-loading library "UNIX-Dynload", in the order
// of its function table.  Handles and addresses are BoxedWords; none of the
// functions raises: failure is a zero handle or address, and dlerror tells
// why.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_U_Dynload_dlopen(MLState* msp, MLValue arg);   // (string option * bool * bool) -> word
MLValue _ml_U_Dynload_dlsym(MLState* msp, MLValue arg);    // (word * string) -> word
MLValue _ml_U_Dynload_dlclose(MLState* msp, MLValue arg);  // word -> unit
MLValue _ml_U_Dynload_dlerror(MLState* msp, MLValue arg);  // unit -> string option
