// tcsetattr: sets the attributes of a terminal.
#include <cerrno>
#include <cstring>
#include <termios.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-tty.h"

// (descriptor, action, attributes).  The terminal's own attributes are the
// base, so that what the record does not hold (the line discipline, the
// control characters from CCLength on) keeps its value.  A cc of any
// other length than CCLength is refused with EINVAL before anything is
// set.  The first call that fails raises; the later ones are not made.
MLValue _ml_P_TTY_tcsetattr(MLState* msp, MLValue arg)
{
    int fd = int(INT_MLtoC(RecSel(arg, 0)));
    int action = int(INT_MLtoC(RecSel(arg, 1)));
    MLValue attrs = RecSel(arg, 2);
    MLValue cc = RecSel(attrs, AttrCC);
    if (SeqLen(cc) != int64_t(CCLength)) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<tcsetattr>");
    }

    struct termios t;
    if (tcgetattr(fd, &t) < 0)
        return RaiseSysError(msp, nullptr, "<tcsetattr>");
    t.c_iflag = tcflag_t(WORD_MLtoC(RecSel(attrs, AttrIFlag)));
    t.c_oflag = tcflag_t(WORD_MLtoC(RecSel(attrs, AttrOFlag)));
    t.c_cflag = tcflag_t(WORD_MLtoC(RecSel(attrs, AttrCFlag)));
    t.c_lflag = tcflag_t(WORD_MLtoC(RecSel(attrs, AttrLFlag)));
    memcpy(t.c_cc, StringChars(cc), CCLength);
    if (cfsetispeed(&t, speed_t(WORD_MLtoC(RecSel(attrs, AttrISpeed)))) < 0
        || cfsetospeed(&t, speed_t(WORD_MLtoC(RecSel(attrs, AttrOSpeed)))) < 0
        || tcsetattr(fd, action, &t) < 0)
        return RaiseSysError(msp, nullptr, "<tcsetattr>");
    return MLUnit;
}
