// mkLiterals: runs a literal program held in a byte vector and returns the
// value it builds.  The interpreter keeps the bytes as a root, so the
// vector may move while it collects.
#include "literals.h"
#include "talvo-runt.h"

MLValue _ml_RunT_mkliterals(MLState* msp, MLValue arg)
{
    const uint8_t* bytes = PtrOf<uint8_t>(SeqData(arg));
    return BuildLiterals(msp, bytes, int(SeqLen(arg)));
}
