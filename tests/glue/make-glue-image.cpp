// Writes heap images whose saved pc is hand-written ML code in a code
// object tagged "e2e.sml", for runtime to resume:
//
//   make-glue-image raise IMAGE      raises Fail "boom" with a traceback
//   make-glue-image overflow IMAGE   calls raise_overflow
//   make-glue-image alloc IMAGE      builds a 5000-character string through
//                                    create_s (an allocation request), calls
//                                    the collector and, when the string has
//                                    its length, prints "served: ..."
//                                    with "TALVO-RunT"."debug" and returns
#include <cstdio>
#include <cstring>

#include "c-globals.h"
#include "c-library.h"
#include "heap-image.h"
#include "heap.h"
#include "ml-exceptions.h"
#include "ml-globals.h"
#include "ml-harness.h"
#include "ml-state.h"
#include "ml-values.h"

namespace {

// The saved state resumes `code` as a function entered from the runtime.
void ResumeAt(MLState* msp, MLValue code)
{
    msp->closureReg = MkClosure(msp, code);
    msp->linkReg = msp->pc = code;
    msp->contReg = return_c;
    msp->exnPtr = StaticValue(handle_v);
    msp->argReg = MLTrue;
}

bool Prepare(MLState* msp, const char* kind)
{
    if (strcmp(kind, "raise") == 0) {
        MLValue id = MkRef(msp, MkString(msp, "Fail"));
        MLValue tb = MkList(msp, {MkString(msp, "<file saved.sml>")});
        msp->calleeSave[0] = MakeExnPacket(msp, id, MkString(msp, "boom"), tb);
        ResumeAt(msp, MkCodeObject(msp, ml_raise_saved, ml_raise_saved_end, "e2e.sml"));
    } else if (strcmp(kind, "overflow") == 0) {
        ResumeAt(msp, MkCodeObject(msp, ml_overflow, ml_overflow_end, "e2e.sml"));
    } else if (strcmp(kind, "alloc") == 0) {
        MLValue msg = MkString(msp, "served: a string of 5000 characters\n");
        msp->calleeSave[0] =
            MkTuple(msp, {StaticValue(create_s_v), StaticValue(callc_v), BindCFun("TALVO-RunT", "debug"), msg});
        msp->calleeSave[1] = MkInt(5000);
        ResumeAt(msp, MkCodeObject(msp, ml_alloc_saved, ml_alloc_saved_end, "e2e.sml"));
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make-glue-image raise|overflow|alloc IMAGE\n");
        return 2;
    }
    RecordGlobals();
    InitCFunList();
    HeapParams params = {0, -1, -1};
    MLState* msp = AllocMLState(true, &params);
    if (!Prepare(msp, argv[1])) {
        fprintf(stderr, "make-glue-image: unknown kind %s\n", argv[1]);
        return 2;
    }
    FILE* f = fopen(argv[2], "wb");
    if (f == nullptr) {
        perror(argv[2]);
        return 1;
    }
    int ok = ExportHeapImage(msp, f);
    if (fclose(f) != 0)
        ok = 0;
    return ok ? 0 : 1;
}
