// Running hand-written ML code (assembly routines that follow the glue's
// register and frame contract) through the real glue and run loop.
//
// A routine is an extern "C" label; ApplyCode makes a closure over it and
// applies it with ApplyMLFn, so that it returns through return_c and the
// run loop's collection at the end.  Values a routine builds survive that
// collection; raw words it reports come back disguised as integers (bit 0
// set) and are read with Raw.
#pragma once

#include <cstdint>
#include <string>

#include "c-library.h"
#include "ml-base.h"

struct MLState;

using MLCode = void (*)();

// The routines of ml-test-code.S.
extern "C" {
#define TALVO_ML_CODE(name) void name(); void name##_end();
TALVO_ML_CODE(ml_identity)
TALVO_ML_CODE(ml_tail_call)
TALVO_ML_CODE(ml_probe)
TALVO_ML_CODE(ml_catch)
TALVO_ML_CODE(ml_frame)
TALVO_ML_CODE(ml_registers)
TALVO_ML_CODE(ml_gc_resume)
TALVO_ML_CODE(ml_limit_probe)
TALVO_ML_CODE(ml_deref)
TALVO_ML_CODE(ml_set_ref_across_gc)
TALVO_ML_CODE(ml_wait_signal)
TALVO_ML_CODE(ml_sig_handler)
TALVO_ML_CODE(ml_raise)
TALVO_ML_CODE(ml_raise_saved)
TALVO_ML_CODE(ml_alloc_saved)
TALVO_ML_CODE(ml_say_first)
TALVO_ML_CODE(ml_overflow)
TALVO_ML_CODE(ml_divide_by_zero)
TALVO_ML_CODE(ml_fault)
TALVO_ML_CODE(ml_build_literals)
TALVO_ML_CODE(ml_poll_return)
TALVO_ML_CODE(ml_poll_resume)
TALVO_ML_CODE(ml_request_99)
#undef TALVO_ML_CODE
}

MLValue CodeValue(MLCode code);
// A one-field closure over the code address, at the allocation pointer.
MLValue MkClosure(MLState* msp, MLValue code);
inline MLValue MkClosure(MLState* msp, MLCode code) { return MkClosure(msp, CodeValue(code)); }

// code applied to arg; the value it passed to its continuation.
MLValue ApplyCode(MLState* msp, MLCode code, MLValue arg);
// The entry closure g (a RunVec closure or any other) applied to x by the
// routine `via` (ml_tail_call, ml_probe, ml_catch), which takes (g, x).
MLValue ApplyVia(MLState* msp, MLCode via, MLValue g, MLValue x);

// A raw word that a routine disguised as an integer.
inline uint64_t Raw(MLValue v) { return v & ~uint64_t(1); }
inline int64_t RawOffset(MLValue v) { return int64_t(Raw(v)); }

// A code object holding a copy of the routine [begin, end) followed by a
// code-object tag naming `source`; the address of the copy.
MLValue MkCodeObject(MLState* msp, MLCode begin, MLCode end, const std::string& source);
// The same for len bytes of code at `code`.
MLValue MkCodeObject(MLState* msp, const void* code, size_t len, const std::string& source);

// An ML-callable C function as ML code holds it: the address of its row.
inline MLValue CFunValue(const CFunction& row) { return PtrToML(&row); }

// RunVec.bind_cfun applied to (lib, fn) by ML code: the row or unit.
MLValue BindFromML(MLState* msp, const char* lib, const char* fn);
// RunVec.callc applied to (row, arg) by the routine `via` (ml_tail_call for
// the result alone, ml_catch to see a raised packet).
MLValue CallFromML(MLState* msp, MLCode via, const CFunction& row, MLValue arg);

// What ml_catch reports: the value g passed on, or the packet it raised.
struct Caught {
    bool raised;
    MLValue value;
};
Caught ReadCaught(MLValue catchResult);
