// The functions of the POSIX process library "POSIX-Process", in the order
// of its function table.  Each follows the C-function contract of
// c-library.h; ints are tagged, "word" and "ns" are BoxedWords.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_P_Process_osval(MLState* msp, MLValue arg);    // string -> int
MLValue _ml_P_Process_fork(MLState* msp, MLValue arg);     // unit -> int
MLValue _ml_P_Process_exec(MLState* msp, MLValue arg);     // (string * string list) -> fails
MLValue _ml_P_Process_exece(MLState* msp, MLValue arg);    // (string * string list * string list) -> fails
MLValue _ml_P_Process_execp(MLState* msp, MLValue arg);    // (string * string list) -> fails
MLValue _ml_P_Process_waitpid(MLState* msp, MLValue arg);  // (int * word) -> (int * int * int)
MLValue _ml_P_Process_exit(MLState* msp, MLValue arg);     // int -> never returns
MLValue _ml_P_Process_kill(MLState* msp, MLValue arg);     // (int * int) -> unit
MLValue _ml_P_Process_alarm(MLState* msp, MLValue arg);    // ns -> ns
MLValue _ml_P_Process_pause(MLState* msp, MLValue arg);    // unit -> unit
MLValue _ml_P_Process_sleep(MLState* msp, MLValue arg);    // ns -> ns
