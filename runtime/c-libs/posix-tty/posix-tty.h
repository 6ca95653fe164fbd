// The functions of the terminal library "POSIX-TTY", in the order of its
// function table.  Each follows the C-function contract of c-library.h.
//
// The attributes record, argument and result alike, is (iflag, oflag,
// cflag, lflag, cc, ispeed, ospeed): the flags and speeds words (the
// platform's numbers, speeds as codes such as B9600), cc a string of the
// first CCLength control characters, whose indexes are all below it.
#pragma once

#include <cstddef>

#include "ml-base.h"

struct MLState;

// The control characters that ML code sees: "NCCS" says so.
constexpr size_t CCLength = 20;

enum TermAttrField {
    AttrIFlag = 0,
    AttrOFlag = 1,
    AttrCFlag = 2,
    AttrLFlag = 3,
    AttrCC = 4,
    AttrISpeed = 5,
    AttrOSpeed = 6,
    AttrFields = 7,
};

MLValue _ml_P_TTY_osval(MLState* msp, MLValue arg);        // string -> int

// ---- attributes ----
MLValue _ml_P_TTY_tcgetattr(MLState* msp, MLValue arg);    // int -> attributes
MLValue _ml_P_TTY_tcsetattr(MLState* msp, MLValue arg);    // (int * int * attributes) -> unit

// ---- line control ----
MLValue _ml_P_TTY_tcsendbreak(MLState* msp, MLValue arg);  // (int * int) -> unit
MLValue _ml_P_TTY_tcdrain(MLState* msp, MLValue arg);      // int -> unit
MLValue _ml_P_TTY_tcflush(MLState* msp, MLValue arg);      // (int * int) -> unit
MLValue _ml_P_TTY_tcflow(MLState* msp, MLValue arg);       // (int * int) -> unit

// ---- the foreground process group, the window size ----
MLValue _ml_P_TTY_tcgetpgrp(MLState* msp, MLValue arg);    // int -> int, -1 on failure
MLValue _ml_P_TTY_tcsetpgrp(MLState* msp, MLValue arg);    // (int * int) -> unit
MLValue _ml_P_TTY_getwinsz(MLState* msp, MLValue arg);     // int -> (int * int) option
