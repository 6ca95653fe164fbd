// The functions of the file-system library "POSIX-FileSys", in the order of
// its function table.  Each follows the C-function contract of c-library.h.
// Words are BoxedWords: modes and the creation mask use their low 16 bits,
// open flags and user and group ids their low 32, lengths and times all 64.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_P_FileSys_osval(MLState* msp, MLValue arg);      // string -> int

// ---- the working directory, opening, the creation mask ----
MLValue _ml_P_FileSys_chdir(MLState* msp, MLValue arg);      // string -> unit
MLValue _ml_P_FileSys_getcwd(MLState* msp, MLValue arg);     // unit -> string
MLValue _ml_P_FileSys_openf(MLState* msp, MLValue arg);      // (string * word * word) -> int
MLValue _ml_P_FileSys_umask(MLState* msp, MLValue arg);      // word -> word

// ---- names: links, directories, FIFOs ----
MLValue _ml_P_FileSys_link(MLState* msp, MLValue arg);       // (string * string) -> unit
MLValue _ml_P_FileSys_rename(MLState* msp, MLValue arg);     // (string * string) -> unit
MLValue _ml_P_FileSys_symlink(MLState* msp, MLValue arg);    // (string * string) -> unit
MLValue _ml_P_FileSys_mkdir(MLState* msp, MLValue arg);      // (string * word) -> unit
MLValue _ml_P_FileSys_mkfifo(MLState* msp, MLValue arg);     // (string * word) -> unit
MLValue _ml_P_FileSys_unlink(MLState* msp, MLValue arg);     // string -> unit
MLValue _ml_P_FileSys_rmdir(MLState* msp, MLValue arg);      // string -> unit
MLValue _ml_P_FileSys_readlink(MLState* msp, MLValue arg);   // string -> string

// ---- status: an 11-field record (stat.cpp) ----
MLValue _ml_P_FileSys_stat(MLState* msp, MLValue arg);       // string -> status
MLValue _ml_P_FileSys_lstat(MLState* msp, MLValue arg);      // string -> status
MLValue _ml_P_FileSys_fstat(MLState* msp, MLValue arg);      // int -> status

// ---- permissions, ownership, size, times ----
MLValue _ml_P_FileSys_access(MLState* msp, MLValue arg);     // (string * word) -> bool
MLValue _ml_P_FileSys_chmod(MLState* msp, MLValue arg);      // (string * word) -> unit
MLValue _ml_P_FileSys_fchmod(MLState* msp, MLValue arg);     // (int * word) -> unit
MLValue _ml_P_FileSys_ftruncate(MLState* msp, MLValue arg);  // (int * Int64) -> unit
MLValue _ml_P_FileSys_chown(MLState* msp, MLValue arg);      // (string * word * word) -> unit
MLValue _ml_P_FileSys_fchown(MLState* msp, MLValue arg);     // (int * word * word) -> unit
MLValue _ml_P_FileSys_utime(MLState* msp, MLValue arg);      // (string * Int64 * Int64) -> unit

// ---- path-configuration limits (pathconf.cpp) ----
MLValue _ml_P_FileSys_pathconf(MLState* msp, MLValue arg);   // (string * string) -> word option
MLValue _ml_P_FileSys_fpathconf(MLState* msp, MLValue arg);  // (int * string) -> word option

// ---- directory streams ----
MLValue _ml_P_FileSys_opendir(MLState* msp, MLValue arg);    // string -> stream
MLValue _ml_P_FileSys_readdir(MLState* msp, MLValue arg);    // stream -> string
MLValue _ml_P_FileSys_rewinddir(MLState* msp, MLValue arg);  // stream -> unit
MLValue _ml_P_FileSys_closedir(MLState* msp, MLValue arg);   // stream -> unit
