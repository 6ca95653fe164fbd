// Entry points of the machine glue that C code refers to: the code of the
// runtime's static closures and continuations.  ML code enters them; C code
// only takes their addresses.
#pragma once

extern "C" {
void array_a();
void bind_cfun_a();
void callc_a();
void create_b_a();
void create_r_a();
void create_s_a();
void create_v_a();
void floor_a();
void logb_a();
void scalb_a();
void unlock_a();
void try_lock_a();  // the same code as unlock_a
void handle_a();
void return_a();
void sigh_return_a();
}
