// Overflow raised by the run loop, for an arithmetic fault or a call of
// raise_overflow: the traceback names the code object of the address.
#include <cstdio>

#include "bigobj.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "run-ml-internal.h"

void RaiseOverflowAt(MLState* msp, Word addr)
{
    const char* tag = BO_AddrToCodeObjTag(addr);
    char where[192];
    if (tag != nullptr)
        snprintf(where, sizeof where, "<file %.184s>", tag);
    else
        snprintf(where, sizeof where, "<unknown file>");
    MLValue traceback = MakeStringList1(msp, where);
    RaiseMLExn(msp, MakeExnPacket(msp, StaticValue(_Overflow_id0), MLUnit, traceback));
}
