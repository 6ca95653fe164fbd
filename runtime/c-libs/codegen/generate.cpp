// generate: compiles a pickled CFG unit; the result is a byte vector of
// the code followed by its code-object tag, for mkCodeObj.
#include "codegen.h"

MLValue _ml_CodeGen_generate(MLState* msp, MLValue arg)
{
    MLValue pickle = RecSel(arg, 1);
    return llvm_codegen(msp, StringChars(RecSel(arg, 0)), PtrOf<const uint8_t>(SeqData(pickle)),
                        size_t(SeqLen(pickle)));
}
