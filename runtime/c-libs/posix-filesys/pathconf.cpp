// pathconf and fpathconf: a path-configuration limit of a file, named as
// in the table of limits, which this system leaves empty: every name is
// unknown and gives EINVAL.
#include <cerrno>
#include <unistd.h>

#include "cfun-values.h"
#include "ml-exceptions.h"
#include "name-value.h"
#include "posix-filesys.h"

namespace {

NameValue* const PathConfNames = nullptr;
constexpr int NumPathConfNames = 0;

// The limit that query gives for the named variable: SOME of its low 31
// bits, NONE when there is no limit (a negative result with errno still
// 0), a SysErr otherwise; an interrupted query is retried.
template <typename Query>
MLValue Limit(MLState* msp, const char* name, Query query)
{
    const NameValue* row = _ml_posix_nv_lookup(name, PathConfNames, NumPathConfNames);
    if (row == nullptr) {
        errno = EINVAL;
        return RaiseSysError(msp, nullptr, "<pathconf>");
    }
    long val;
    do {
        errno = 0;
        val = query(row->value);
    } while (val == -1 && errno == EINTR);
    if (val >= 0)
        return MakeSome(msp, WORD_CtoML(msp, uint64_t(val) & 0x7FFFFFFF));
    if (errno == 0)
        return MLNone;
    return RaiseSysError(msp, nullptr, "<pathconf>");
}

}  // namespace

// (path, name)
MLValue _ml_P_FileSys_pathconf(MLState* msp, MLValue arg)
{
    const char* path = StringChars(RecSel(arg, 0));
    return Limit(msp, StringChars(RecSel(arg, 1)), [path](int var) { return pathconf(path, var); });
}

// (descriptor, name)
MLValue _ml_P_FileSys_fpathconf(MLState* msp, MLValue arg)
{
    int fd = int(INT_MLtoC(RecSel(arg, 0)));
    return Limit(msp, StringChars(RecSel(arg, 1)), [fd](int var) { return fpathconf(fd, var); });
}
