// tcgetattr: the attributes of a terminal.
#include <cstring>
#include <termios.h>

#include "cfun-values.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-tty.h"

// The copy below reads CCLength bytes out of c_cc, which has NCCS elements; a smaller NCCS would
// make it read past the array.
static_assert(CCLength <= NCCS);

// The cc string, then six words, then the record: all at the allocation
// pointer.
MLValue _ml_P_TTY_tcgetattr(MLState* msp, MLValue arg)
{
    struct termios t;
    if (tcgetattr(int(INT_MLtoC(arg)), &t) < 0)
        return RaiseSysError(msp, nullptr, "<tcgetattr>");

    // The length is fixed, not found from a terminator: control characters may be zero bytes, and
    // tcsetattr accepts only a cc of exactly this length.
    MLValue cc = ML_AllocString(msp, CCLength);
    memcpy(StringChars(cc), t.c_cc, CCLength);
    MLValue iflag = WORD_CtoML(msp, t.c_iflag);
    MLValue oflag = WORD_CtoML(msp, t.c_oflag);
    MLValue cflag = WORD_CtoML(msp, t.c_cflag);
    MLValue lflag = WORD_CtoML(msp, t.c_lflag);
    MLValue ispeed = WORD_CtoML(msp, cfgetispeed(&t));
    MLValue ospeed = WORD_CtoML(msp, cfgetospeed(&t));

    // The record comes last because its fields point to the objects above, and it is filled before
    // anything else is allocated.
    Word* rec = AllocSmall(msp, MakeDesc(AttrFields, TagRecord), AttrFields);
    rec[AttrIFlag] = iflag;
    rec[AttrOFlag] = oflag;
    rec[AttrCFlag] = cflag;
    rec[AttrLFlag] = lflag;
    rec[AttrCC] = cc;
    rec[AttrISpeed] = ispeed;
    rec[AttrOSpeed] = ospeed;
    return PtrToML(rec);
}
