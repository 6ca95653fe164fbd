// The functions of the descriptor I/O library "POSIX-IO", in the order of
// its function table.  Each follows the C-function contract of c-library.h.
// Descriptors and counts are ints; flags, offsets and positions words.
#pragma once

#include "ml-base.h"

struct MLState;

MLValue _ml_P_IO_osval(MLState* msp, MLValue arg);      // string -> int

// ---- descriptors ----
MLValue _ml_P_IO_pipe(MLState* msp, MLValue arg);       // unit -> (int * int)
MLValue _ml_P_IO_dup(MLState* msp, MLValue arg);        // int -> int
MLValue _ml_P_IO_dup2(MLState* msp, MLValue arg);       // (int * int) -> unit
MLValue _ml_P_IO_close(MLState* msp, MLValue arg);      // int -> unit

// ---- reading and writing ----
MLValue _ml_P_IO_read(MLState* msp, MLValue arg);       // (int * int) -> Word8Vector
MLValue _ml_P_IO_readbuf(MLState* msp, MLValue arg);    // (int * Word8Array * int * int) -> int
MLValue _ml_P_IO_write(MLState* msp, MLValue arg);      // (int * Word8Vector * int) -> int
MLValue _ml_P_IO_writebuf(MLState* msp, MLValue arg);   // (int * bytes * int * int) -> int

// ---- fcntl ----
MLValue _ml_P_IO_fcntl_d(MLState* msp, MLValue arg);    // (int * int) -> int
MLValue _ml_P_IO_fcntl_gfd(MLState* msp, MLValue arg);  // int -> word
MLValue _ml_P_IO_fcntl_sfd(MLState* msp, MLValue arg);  // (int * word) -> unit
MLValue _ml_P_IO_fcntl_gfl(MLState* msp, MLValue arg);  // int -> (word * word)
MLValue _ml_P_IO_fcntl_sfl(MLState* msp, MLValue arg);  // (int * word) -> unit
MLValue _ml_P_IO_fcntl_l(MLState* msp, MLValue arg);    // (int * int * lock) -> lock

// ---- position and synchronisation ----
MLValue _ml_P_IO_lseek(MLState* msp, MLValue arg);      // (int * Int64 * int) -> Int64
MLValue _ml_P_IO_fsync(MLState* msp, MLValue arg);      // int -> unit
