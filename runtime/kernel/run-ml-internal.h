// The run loop's own helpers.
#pragma once

#include "ml-base.h"

struct MLState;

// The one-element list [s] at the allocation pointer.
MLValue MakeStringList1(MLState* msp, const char* s);

// Raises Overflow with the traceback "<file tag>" of the code object that
// holds addr, "<unknown file>" when no code object does.
void RaiseOverflowAt(MLState* msp, Word addr);

// Reports the packet ("Uncaught exception ... with ...") and stops.
[[noreturn]] void UncaughtException(MLValue packet);
