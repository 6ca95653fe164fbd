// osval: the platform's value of a named file-system constant.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "name-value.h"
#include "posix-filesys.h"

namespace {

// Sorted by strcmp on the names.
NameValue values[] = {
    {"A_EXEC", X_OK},
    {"A_FILE", F_OK},
    {"A_READ", R_OK},
    {"A_WRITE", W_OK},
    {"O_APPEND", O_APPEND},
    {"O_CREAT", O_CREAT},
    {"O_DSYNC", O_DSYNC},
    {"O_EXCL", O_EXCL},
    {"O_NOCTTY", O_NOCTTY},
    {"O_NONBLOCK", O_NONBLOCK},
    {"O_RDONLY", O_RDONLY},
    {"O_RDWR", O_RDWR},
    {"O_RSYNC", O_RSYNC},
    {"O_SYNC", O_SYNC},
    {"O_TRUNC", O_TRUNC},
    {"O_WRONLY", O_WRONLY},
    {"irgrp", S_IRGRP},
    {"iroth", S_IROTH},
    {"irusr", S_IRUSR},
    {"irwxg", S_IRWXG},
    {"irwxo", S_IRWXO},
    {"irwxu", S_IRWXU},
    {"isgid", S_ISGID},
    {"isuid", S_ISUID},
    {"iwgrp", S_IWGRP},
    {"iwoth", S_IWOTH},
    {"iwusr", S_IWUSR},
    {"ixgrp", S_IXGRP},
    {"ixoth", S_IXOTH},
    {"ixusr", S_IXUSR},
};

// The count bounds the binary search, so it is taken from the array itself.
constexpr int NumValues = int(sizeof values / sizeof values[0]);
static_assert(NumValues == 30);

}  // namespace

// The name is found by bsearch, so a row out of strcmp order could be missed though present.
// Capitals sort before small letters, which is why "O_WRONLY" precedes "irgrp". A name without a
// row raises a system error from NameValueToML instead of returning a number.
MLValue _ml_P_FileSys_osval(MLState* msp, MLValue arg)
{
    return NameValueToML(msp, StringChars(arg), values, NumValues);
}
