// mkCodeObj: copies a byte vector of code, which ends with its code-object
// tag, into a new code object and returns a byte vector over that object.
#include "heap-alloc.h"
#include "ml-alloc.h"
#include "talvo-runt.h"

namespace {

// The bytes of an empty code object: a big object of no pages would share
// its address with the next block, so an empty vector gets one word.
const Word EmptyCode = 0;

}  // namespace

// ML_AllocCode does not collect, so arg stays valid across it.
MLValue _ml_RunT_mk_code_obj(MLState* msp, MLValue arg)
{
    size_t len = size_t(SeqLen(arg));
    MLValue code = len == 0 ? ML_AllocCode(msp, &EmptyCode, sizeof EmptyCode)
                            : ML_AllocCode(msp, PtrOf(SeqData(arg)), len);
    return AllocSeqHeader(msp, DescString, PtrOf(code), len);
}
