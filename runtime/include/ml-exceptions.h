// Raising ML exceptions from runtime code.
//
// An exception packet is a three-field record {identity, argument,
// traceback}: the identity a ref cell holding the exception's name, the
// traceback an ML list of strings, nil when there is none.  Raising only
// changes the ML state (ML code continues in the current handler, exnPtr,
// as in a call with the packet as argument); it takes effect when the run
// loop next enters ML code.
#pragma once

#include "ml-base.h"

struct MLState;

enum ExnPacketField { ExnId = 0, ExnArg = 1, ExnTraceback = 2 };

// A packet at the allocation pointer, without a limit test.
MLValue MakeExnPacket(MLState* msp, MLValue id, MLValue arg, MLValue traceback);

// argReg := packet, closureReg := the handler, contReg := unit, linkReg and
// pc := the handler's code.
void RaiseMLExn(MLState* msp, MLValue packet);

// Raises SysErr (message, NONE), or, for a null message, (the text of
// errno, SOME errno); the traceback is [location] when one is given.
// Returns the packet, which an ML-callable C function returns as its
// result.  Builds at most a few hundred bytes at the allocation pointer
// without a test: callers run in the room the run loop leaves for C calls.
MLValue RaiseSysError(MLState* msp, const char* msg, const char* location);
