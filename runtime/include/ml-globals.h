// The ML objects that the runtime itself provides to ML code, and the C
// variables that hold ML values for it.
//
// A static object lives in writable data and starts with its own descriptor
// word like a heap object; ML values refer to it by the address of its first
// data word.  The collector leaves static objects in place, and heap images
// refer to them by the C-symbol names that RecordGlobals gives them.
#pragma once

#include "ml-base.h"

struct MLState;

// A one-word object: one-field record (entry closure) or ref cell.
struct MLStaticWord {
    Descriptor desc;
    MLValue word;
};
// A sequence header: data pointer, tagged length.
struct MLStaticHeader {
    Descriptor desc;
    MLValue data;
    MLValue length;
};
// The raw data of a static string: its characters, then at least one zero.
struct MLStaticChars {
    Descriptor desc;
    char chars[16];
};

inline MLValue StaticValue(const MLStaticWord& obj) { return PtrToML(&obj.word); }
inline MLValue StaticValue(const MLStaticHeader& obj) { return PtrToML(&obj.data); }

// Entry closures of the machine glue; try_lock_v and unlock_v both hold the
// code of unlock_a.
extern MLStaticWord array_v, bind_cfun_v, callc_v, create_b_v, create_r_v,
    create_s_v, create_v_v, floor_v, logb_v, scalb_v, try_lock_v, unlock_v;
// The top-level exception handler.
extern MLStaticWord handle_v;
// Continuations as plain code addresses: of ML calls made by the runtime,
// and of ML signal handlers.
extern MLValue return_c, sigh_return_c;

// Ref cells.
extern MLStaticWord _ProfCurrent;       // the profiling index, a ProfIndex
extern MLStaticWord _PervStruct;        // the PidTable
extern MLStaticWord _MLSignalHandler;   // the ML signal-handler closure
extern MLStaticWord _MLPollHandler, _PollEvent0, _PollFreq0, _ActiveProcs0;
// Exception identities: ref cells holding the exception's name.
extern MLStaticWord _Div_id0, _Overflow_id0, SysErr_id0;
extern MLStaticHeader _Div_s, _Overflow_s, SysErr_s;
extern MLStaticHeader _ML_string0;      // the empty string
extern MLStaticHeader _ML_vector0;      // the empty vector

// Profiling indexes: the integer in _ProfCurrent selects the word of the
// count array (ProfCntArray) that the profiling tick adds to.  The runtime
// keeps the first three for its own time; ML code sets the others, and the
// run loop gives it ProfFirstML until it does.
enum ProfIndex : int { ProfRuntime = 0, ProfMinorGC = 1, ProfMajorGC = 2, ProfFirstML = 3 };
inline void SetProfIndex(ProfIndex i) { _ProfCurrent.word = INT_CtoML(i); }

// The runtime's compilation unit: unit until booting builds it.
extern MLValue RunTimeCompUnit;

// Addresses of C variables holding ML values; every collection updates them.
constexpr int MaxCRoots = 8;
extern MLValue* CRoots[MaxCRoots];
extern int NumCRoots;

// Builds RunVec, CStruct and RunTimeCompUnit at the allocation pointer
// without a limit test: booting does it in a fresh allocation space.
void AllocGlobals(MLState* msp);
// Registers the runtime's static objects and entry points in the C-symbol
// table, "nullptr" for address 0 first.  Runs before any library registers
// its functions.
void RecordGlobals();
