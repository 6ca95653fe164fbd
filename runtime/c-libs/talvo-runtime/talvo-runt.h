// The functions of the run-time control library "TALVO-RunT", in the order
// of its function table.  Each follows the C-function contract of
// c-library.h: the ML state and one argument in, one value out, failure as
// the packet that RaiseSysError returns.
#pragma once

#include "ml-base.h"

struct MLState;

// ---- the command line ----
MLValue _ml_Proc_argv(MLState* msp, MLValue arg);         // unit -> string list
MLValue _ml_Proc_raw_argv(MLState* msp, MLValue arg);     // unit -> string list
MLValue _ml_Proc_cmd_name(MLState* msp, MLValue arg);     // unit -> string
MLValue _ml_Proc_shift_argv(MLState* msp, MLValue arg);   // unit -> unit

// ---- single values as byte vectors ----
MLValue _ml_RunT_blast_in(MLState* msp, MLValue arg);     // byte vector -> 'a
MLValue _ml_RunT_blast_out(MLState* msp, MLValue arg);    // 'a -> byte vector

// ---- messages and no-ops ----
MLValue _ml_RunT_debug(MLState* msp, MLValue arg);        // string -> unit
MLValue _ml_RunT_dummy(MLState* msp, MLValue arg);        // 'a -> unit

// ---- heap and function images ----
MLValue _ml_RunT_export_heap(MLState* msp, MLValue arg);  // string -> bool
MLValue _ml_RunT_export_fun(MLState* msp, MLValue arg);   // (string * fn) -> never returns

// ---- the collector ----
MLValue _ml_RunT_gc_ctl(MLState* msp, MLValue arg);            // (string * int ref) list -> unit
MLValue _ml_RunT_gc_counter_reset(MLState* msp, MLValue arg);  // bool -> unit
MLValue _ml_RunT_gc_counter_read(MLState* msp, MLValue arg);   // unit -> 6-tuple

// ---- code, closures and literals ----
MLValue _ml_RunT_itick(MLState* msp, MLValue arg);         // unit -> 64-bit int
MLValue _ml_RunT_mk_code_obj(MLState* msp, MLValue arg);   // byte vector -> byte vector
MLValue _ml_RunT_mkexec(MLState* msp, MLValue arg);        // (byte vector * int) -> closure
MLValue _ml_RunT_mkliterals(MLState* msp, MLValue arg);    // byte vector -> 'a
MLValue _ml_RunT_sysinfo(MLState* msp, MLValue arg);       // string -> string option

// ---- records ----
MLValue _ml_RunT_record1(MLState* msp, MLValue arg);       // 'a -> record
MLValue _ml_RunT_recordconcat(MLState* msp, MLValue arg);  // (record * record) -> record

// ---- the real-time interval timer ----
MLValue _ml_RunT_setitimer(MLState* msp, MLValue arg);     // 64-bit int option -> unit
