// Exception packets and the handler protocol.
#include "ml-exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "run-ml-internal.h"

namespace {

constexpr Descriptor DescTriple = MakeDesc(3, TagRecord);  // 0x182
constexpr Descriptor DescOption = MakeDesc(1, TagRecord);  // SOME v

// Claims n fields behind the descriptor without a room check, so the caller must have made room
// and must fill the fields before anything can collect. For n = 3, allocPtr moves on by four
// words, the descriptor's included.
Word* Put(MLState* msp, Descriptor d, size_t n)
{
    Word* p = msp->allocPtr;
    p[0] = d;
    msp->allocPtr = p + 1 + n;
    return p + 1;
}

}  // namespace

MLValue MakeExnPacket(MLState* msp, MLValue id, MLValue arg, MLValue traceback)
{
    Word* p = Put(msp, DescTriple, 3);
    p[ExnId] = id;
    p[ExnArg] = arg;
    p[ExnTraceback] = traceback;
    return PtrToML(p);
}

MLValue MakeStringList1(MLState* msp, const char* s)
{
    MLValue str = ML_CString(msp, s);
    // Claimed after the string, so the cell is not left unfilled across another allocation.
    Word* cell = Put(msp, DescPair, 2);
    cell[0] = str;
    cell[1] = MLNil;
    return PtrToML(cell);
}

void RaiseMLExn(MLState* msp, MLValue packet)
{
    MLValue handler = msp->exnPtr;
    msp->argReg = packet;
    msp->contReg = MLUnit;
    EnterClosure(msp, handler);
}

// A null msg takes the text and SOME code from errno; a given msg leaves the option NONE.
// ServeCallC stores the returned packet in argReg, where RaiseMLExn has already put it, so the
// handler still finds it.
MLValue RaiseSysError(MLState* msp, const char* msg, const char* location)
{
    MLValue errOpt = MLNone;
    char unknown[32];
    if (msg == nullptr) {
        // Copied first, since strerror may itself change errno.
        int err = errno;
        msg = strerror(err);
        if (msg == nullptr) {
            snprintf(unknown, sizeof unknown, "<unknown error %d>", err);
            msg = unknown;
        }
        Word* some = Put(msp, DescOption, 1);
        some[0] = INT_CtoML(err);
        errOpt = PtrToML(some);
    }
    MLValue text = ML_CString(msp, msg);
    MLValue traceback = location != nullptr ? MakeStringList1(msp, location) : MLNil;
    Word* arg = Put(msp, DescPair, 2);
    arg[0] = text;
    arg[1] = errOpt;
    MLValue packet = MakeExnPacket(msp, StaticValue(SysErr_id0), PtrToML(arg), traceback);
    RaiseMLExn(msp, packet);
    return packet;
}
