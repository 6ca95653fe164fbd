// fcntl_l: record locks: tests for, takes or releases a lock.
#include <cerrno>
#include <fcntl.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-io.h"

namespace {

// The ML lock record, in its order; the pid only in the result.
enum LockField { LockType = 0, LockWhence = 1, LockStart = 2, LockLen = 3, LockPid = 4, LockFields = 5 };

bool IsLockCommand(int cmd) { return cmd == F_GETLK || cmd == F_SETLK || cmd == F_SETLKW; }

}  // namespace

// (descriptor, command, lock) -> the lock as the call left it.  Any command
// other than the three lock commands would take the structure's address
// as its argument; it is refused with EINVAL.
MLValue _ml_P_IO_fcntl_l(MLState* msp, MLValue arg)
{
    int fd = int(INT_MLtoC(RecSel(arg, 0)));
    int cmd = int(INT_MLtoC(RecSel(arg, 1)));
    MLValue lock = RecSel(arg, 2);
    if (!IsLockCommand(cmd)) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<fcntl_l>");
    }

    struct flock fl = {};
    fl.l_type = short(INT_MLtoC(RecSel(lock, LockType)));
    fl.l_whence = short(INT_MLtoC(RecSel(lock, LockWhence)));
    fl.l_start = off_t(WORD_MLtoC(RecSel(lock, LockStart)));
    fl.l_len = off_t(WORD_MLtoC(RecSel(lock, LockLen)));
    if (fcntl(fd, cmd, &fl) < 0)
        return RaiseSysError(msp, nullptr, "<fcntl_l>");

    MLValue start = WORD_CtoML(msp, uint64_t(fl.l_start));
    MLValue len = WORD_CtoML(msp, uint64_t(fl.l_len));
    Word* rec = AllocSmall(msp, MakeDesc(LockFields, TagRecord), LockFields);
    rec[LockType] = INT_CtoML(fl.l_type);
    rec[LockWhence] = INT_CtoML(fl.l_whence);
    rec[LockStart] = start;
    rec[LockLen] = len;
    rec[LockPid] = INT_CtoML(fl.l_pid);
    return PtrToML(rec);
}
