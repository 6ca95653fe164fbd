// stat, lstat and fstat: the status of a file as an 11-field record.
#include <sys/stat.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "posix-filesys.h"

namespace {

constexpr int StatFields = 11;
// Set-user-ID, set-group-ID and the permission bits: the sticky bit is
// not passed to ML.
constexpr mode_t ModeBits = 0xDFF;
constexpr int64_t NsPerSec = 1000000000;

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * NsPerSec + t.tv_nsec; }

// (file type, mode, ino, dev, nlink, uid, gid, size, atime, mtime, ctime):
// the type an int, the rest words, the times in nanoseconds since the
// epoch.  32 words at the allocation pointer: the ten words, then the
// record.
MLValue mkStatRep(MLState* msp, const struct stat& st)
{
    const uint64_t words[StatFields - 1] = {
        uint64_t(st.st_mode & ModeBits),
        uint64_t(st.st_ino),
        uint64_t(st.st_dev),
        uint64_t(st.st_nlink),
        uint64_t(st.st_uid),
        uint64_t(st.st_gid),
        uint64_t(st.st_size),
        uint64_t(Nanoseconds(st.st_atim)),
        uint64_t(Nanoseconds(st.st_mtim)),
        uint64_t(Nanoseconds(st.st_ctim)),
    };
    MLValue boxed[StatFields - 1];
    for (int i = 0; i < StatFields - 1; i++)
        boxed[i] = WORD_CtoML(msp, words[i]);
    Word* rec = AllocSmall(msp, MakeDesc(StatFields, TagRecord), StatFields);
    rec[0] = INT_CtoML(st.st_mode & S_IFMT);
    for (int i = 1; i < StatFields; i++)
        rec[i] = boxed[i - 1];
    return PtrToML(rec);
}

}  // namespace

MLValue _ml_P_FileSys_stat(MLState* msp, MLValue arg)
{
    struct stat st;
    if (stat(StringChars(arg), &st) < 0)
        return RaiseSysError(msp, nullptr, "<stat>");
    return mkStatRep(msp, st);
}

// The status of a symbolic link itself.
MLValue _ml_P_FileSys_lstat(MLState* msp, MLValue arg)
{
    struct stat st;
    if (lstat(StringChars(arg), &st) < 0)
        return RaiseSysError(msp, nullptr, "<stat>");
    return mkStatRep(msp, st);
}

MLValue _ml_P_FileSys_fstat(MLState* msp, MLValue arg)
{
    struct stat st;
    if (fstat(int(INT_MLtoC(arg)), &st) < 0)
        return RaiseSysError(msp, nullptr, "<stat>");
    return mkStatRep(msp, st);
}
