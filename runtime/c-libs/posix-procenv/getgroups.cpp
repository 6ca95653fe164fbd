// getgroups: the supplementary group ids, one word each, in the order that
// the system gives them.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cfun-values.h"
#include "gc.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

namespace {

// Most processes have no more groups than this; more need a malloc'd array.
constexpr int LocalGroups = 16;

// The list is built from the last id.  A process may have up to
// NGROUPS_MAX (65536) groups, far more than the room of a C call, so the
// room is tested for each id with the list built so far as the root.
MLValue WordList(MLState* msp, const gid_t* ids, int n)
{
    MLValue list = MLNil;
    for (int i = n; i-- > 0;) {
        if (NeedGC(msp, WordObjSzB + PairObjSzB))
            InvokeGCWithRoots(msp, 0, &list, nullptr);
        MLValue id = WORD_CtoML(msp, uint32_t(ids[i]));
        list = MakeCons(msp, id, list);
    }
    return list;
}

}  // namespace

MLValue _ml_P_ProcEnv_getgroups(MLState* msp, MLValue arg)
{
    gid_t local[LocalGroups];
    int n = getgroups(LocalGroups, local);
    if (n >= 0)
        return WordList(msp, local, n);
    if (errno != EINVAL)
        return RaiseSysError(msp, nullptr, "<getgroups>");

    n = getgroups(0, nullptr);
    if (n < 0)
        return RaiseSysError(msp, nullptr, "<getgroups>");
    gid_t* ids = static_cast<gid_t*>(malloc(sizeof(gid_t) * size_t(n > 0 ? n : 1)));
    if (ids == nullptr) {
        errno = ENOMEM;
        return RaiseSysError(msp, nullptr, "<getgroups>");
    }
    n = getgroups(n, ids);
    if (n < 0) {
        int err = errno;
        free(ids);
        errno = err;
        return RaiseSysError(msp, nullptr, "<getgroups>");
    }
    MLValue list = WordList(msp, ids, n);
    free(ids);
    return list;
}
