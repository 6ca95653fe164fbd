// The functions of the process-environment library "POSIX-ProcEnv", in the
// order of its function table.  Each follows the C-function contract of
// c-library.h; ints are tagged, "word" is a BoxedWord (user and group ids
// in its low 32 bits).
#pragma once

#include "ml-base.h"

struct MLState;

// ---- process and user identities ----
MLValue _ml_P_ProcEnv_getpid(MLState* msp, MLValue arg);     // unit -> int
MLValue _ml_P_ProcEnv_getppid(MLState* msp, MLValue arg);    // unit -> int
MLValue _ml_P_ProcEnv_getuid(MLState* msp, MLValue arg);     // unit -> word
MLValue _ml_P_ProcEnv_geteuid(MLState* msp, MLValue arg);    // unit -> word
MLValue _ml_P_ProcEnv_getgid(MLState* msp, MLValue arg);     // unit -> word
MLValue _ml_P_ProcEnv_getegid(MLState* msp, MLValue arg);    // unit -> word
MLValue _ml_P_ProcEnv_setuid(MLState* msp, MLValue arg);     // word -> unit
MLValue _ml_P_ProcEnv_setgid(MLState* msp, MLValue arg);     // word -> unit
MLValue _ml_P_ProcEnv_getgroups(MLState* msp, MLValue arg);  // unit -> word list
MLValue _ml_P_ProcEnv_getlogin(MLState* msp, MLValue arg);   // unit -> string

// ---- process groups and sessions ----
MLValue _ml_P_ProcEnv_getpgrp(MLState* msp, MLValue arg);    // unit -> int
MLValue _ml_P_ProcEnv_setsid(MLState* msp, MLValue arg);     // unit -> int
MLValue _ml_P_ProcEnv_setpgid(MLState* msp, MLValue arg);    // (int * int) -> unit

// ---- the system ----
MLValue _ml_P_ProcEnv_uname(MLState* msp, MLValue arg);      // unit -> (string * string) list
MLValue _ml_P_ProcEnv_sysconf(MLState* msp, MLValue arg);    // string -> word
MLValue _ml_P_ProcEnv_time(MLState* msp, MLValue arg);       // unit -> int
MLValue _ml_P_ProcEnv_times(MLState* msp, MLValue arg);      // unit -> 5-tuple of ints

// ---- the environment and terminals ----
MLValue _ml_P_ProcEnv_getenv(MLState* msp, MLValue arg);     // string -> string option
MLValue _ml_P_ProcEnv_environ(MLState* msp, MLValue arg);    // unit -> string list
MLValue _ml_P_ProcEnv_ctermid(MLState* msp, MLValue arg);    // unit -> string
MLValue _ml_P_ProcEnv_ttyname(MLState* msp, MLValue arg);    // int -> string
MLValue _ml_P_ProcEnv_isatty(MLState* msp, MLValue arg);     // int -> bool
