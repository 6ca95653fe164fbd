// The C-symbol names of the runtime's static objects and entry points.  The
// names and their order are part of the heap-image format: images refer to
// these objects by name, and these come first in the table.
//
// Only the glue entries that the run loop may resume at (return,
// sigh_return, sigh_resume) are registered as code; everything else here is
// data, the static closures included: their code is the glue entry in their
// first word, which is not registered.
#include "asm-entries.h"
#include "c-globals.h"
#include "ml-globals.h"

void RecordGlobals()
{
    RecordCSymbol("nullptr", 0);
    RecordCSymbol("handle", StaticValue(handle_v));
    RecordCodeCSymbol("return", return_c);

    RecordCSymbol("RunVec.array", StaticValue(array_v));
    RecordCSymbol("RunVec.bind_cfun", StaticValue(bind_cfun_v));
    RecordCSymbol("RunVec.callc", StaticValue(callc_v));
    RecordCSymbol("RunVec.create_b", StaticValue(create_b_v));
    RecordCSymbol("RunVec.create_r", StaticValue(create_r_v));
    RecordCSymbol("RunVec.create_s", StaticValue(create_s_v));
    RecordCSymbol("RunVec.create_v", StaticValue(create_v_v));
    RecordCSymbol("RunVec.floor", StaticValue(floor_v));
    RecordCSymbol("RunVec.logb", StaticValue(logb_v));
    RecordCSymbol("RunVec.scalb", StaticValue(scalb_v));
    RecordCSymbol("RunVec.try_lock", StaticValue(try_lock_v));
    RecordCSymbol("RunVec.unlock", StaticValue(unlock_v));

    RecordCSymbol("CStruct.DivId", StaticValue(_Div_id0));
    RecordCSymbol("CStruct.OverflowId", StaticValue(_Overflow_id0));
    RecordCSymbol("CStruct.SysErrId", StaticValue(SysErr_id0));
    RecordCSymbol("CStruct.PervStruct", StaticValue(_PervStruct));
    RecordCSymbol("CStruct.MLSignalHandler", StaticValue(_MLSignalHandler));
    RecordCSymbol("CStruct.vector0", StaticValue(_ML_vector0));
    RecordCSymbol("CStruct.profCurrent", StaticValue(_ProfCurrent));
    RecordCSymbol("CStruct.MLPollHandler", StaticValue(_MLPollHandler));
    RecordCSymbol("CStruct.pollEvent", StaticValue(_PollEvent0));
    RecordCSymbol("CStruct.pollFreq", StaticValue(_PollFreq0));
    RecordCSymbol("CStruct.activeProcs", StaticValue(_ActiveProcs0));

    RecordCSymbol("string0", StaticValue(_ML_string0));

    // The glue entries that a running signal handler and a resume
    // continuation hold, so that an image exported while an ML handler runs
    // can be read back.  After the fixed names, which keep their indexes.
    RecordCodeCSymbol("sigh_return", sigh_return_c);
    RecordCodeCSymbol("sigh_resume", reinterpret_cast<MLValue>(sigh_resume));
}
