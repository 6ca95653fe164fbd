// Entry points of the machine glue (amd64-glue.S) that C code refers to.
// Only restoreregs is called from C; the others are entered by ML code (or,
// for request_fault, by the fault handler's return) and C code only takes
// their addresses.
#pragma once

#include "request-codes.h"

struct MLState;

extern "C" {
// Runs ML code from msp->pc until it needs the runtime; the ML state then
// holds every ML register.
RequestCode restoreregs(MLState* msp);

// Called by ML code through the frame.
void saveregs();
void raise_overflow();
// Where the fault handler resumes a faulting instruction of ML code.
void request_fault();

// RunVec entries.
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
void build_literals_a();

// Handlers and continuations.
void handle_a();
void return_a();
void sigh_return_a();
void sigh_resume();
void pollh_return_a();
void pollh_resume();
}
