// Running ML code from the runtime.
//
// RunML is the only way into ML code: it enters through the machine glue,
// serves the request that brings ML code back, and enters again until ML
// code returns through return_c.  It is never entered while another RunML
// is active.  Every request that cannot be served ends the process.
#pragma once

#include "ml-base.h"

struct MLState;

// Runs ML code from msp->pc until it passes its result to return_c.
void RunML(MLState* msp);

// Applies the closure f to arg and returns what f passed to its
// continuation.  The continuation is return_c unless useCont, in which case
// it is the contReg that the caller set (SaveCState sets it).  An exception
// that escapes f ends the process.
MLValue ApplyMLFn(MLState* msp, MLValue f, MLValue arg, bool useCont);
