// recordConcat: the fields of a followed by those of b.  Unit stands for
// the empty record on either side.
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "talvo-runt.h"

MLValue _ml_RunT_recordconcat(MLState* msp, MLValue arg)
{
    MLValue a = RecSel(arg, 0);
    MLValue b = RecSel(arg, 1);
    if (a == MLUnit)
        return b;
    if (b == MLUnit)
        return a;
    MLValue r = RecordConcat(msp, a, b);
    if (r == MLUnit)
        return RaiseSysError(msp, "recordconcat: not a record", "<record-concat>");
    return r;
}
