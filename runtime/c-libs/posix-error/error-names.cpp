// The error numbers that ML code knows, by their names; the numbers are
// this platform's.
#include <cerrno>
#include <iterator>

#include "posix-error.h"

namespace {

// Rows follow the order of the names, not of the numbers, and listerrors hands them out in this
// order. A name is the macro without its E, in lower case, except that E2BIG is "toobig".
SysConst ErrorNames[] = {
    {EACCES, "acces"}, {EAGAIN, "again"}, {EBADF, "badf"}, {EBADMSG, "badmsg"},
    {EBUSY, "busy"}, {ECANCELED, "canceled"}, {ECHILD, "child"}, {EDEADLK, "deadlk"},
    {EDOM, "dom"}, {EEXIST, "exist"}, {EFAULT, "fault"}, {EFBIG, "fbig"},
    {EINPROGRESS, "inprogress"}, {EINTR, "intr"}, {EINVAL, "inval"}, {EIO, "io"},
    {EISDIR, "isdir"}, {ELOOP, "loop"}, {EMFILE, "mfile"}, {EMLINK, "mlink"},
    {EMSGSIZE, "msgsize"}, {ENAMETOOLONG, "nametoolong"}, {ENFILE, "nfile"}, {ENODEV, "nodev"},
    {ENOENT, "noent"}, {ENOEXEC, "noexec"}, {ENOLCK, "nolck"}, {ENOMEM, "nomem"},
    {ENOSPC, "nospc"}, {ENOSYS, "nosys"}, {ENOTDIR, "notdir"}, {ENOTEMPTY, "notempty"},
    {ENOTSUP, "notsup"}, {ENOTTY, "notty"}, {ENXIO, "nxio"}, {EPERM, "perm"},
    {EPIPE, "pipe"}, {ERANGE, "range"}, {EROFS, "rofs"}, {ESPIPE, "spipe"},
    {ESRCH, "srch"}, {E2BIG, "toobig"}, {EXDEV, "xdev"},
};

// Ten rows of four and one of three; a row added or dropped must change this number too.
static_assert(std::size(ErrorNames) == 43);

}  // namespace

// The header's extern declaration gives this const table external linkage.
const SysConstTable _ErrorNo = {int32_t(std::size(ErrorNames)), ErrorNames};
