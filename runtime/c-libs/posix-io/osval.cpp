// osval: the platform's value of a named I/O constant.
#include <fcntl.h>
#include <unistd.h>

#include "name-value.h"
#include "posix-io.h"

namespace {

// Sorted by strcmp on the names.  The lower-case names are file-status
// flags, but "cloexec", the descriptor flag.
NameValue values[] = {
    {"F_GETLK", F_GETLK},
    {"F_RDLCK", F_RDLCK},
    {"F_SETLK", F_SETLK},
    {"F_SETLKW", F_SETLKW},
    {"F_UNLCK", F_UNLCK},
    {"F_WRLCK", F_WRLCK},
    {"SEEK_CUR", SEEK_CUR},
    {"SEEK_END", SEEK_END},
    {"SEEK_SET", SEEK_SET},
    {"append", O_APPEND},
    {"cloexec", FD_CLOEXEC},
    {"dsync", O_DSYNC},
    {"nonblock", O_NONBLOCK},
    {"rsync", O_RSYNC},
    {"sync", O_SYNC},
};

constexpr int NumValues = int(sizeof values / sizeof values[0]);
static_assert(NumValues == 15);

}  // namespace

MLValue _ml_P_IO_osval(MLState* msp, MLValue arg)
{
    return NameValueToML(msp, StringChars(arg), values, NumValues);
}
