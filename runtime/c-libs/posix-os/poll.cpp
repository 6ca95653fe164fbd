// poll: waits with select until one of the conditions asked for holds on
// one of the descriptors, or the time is up.  A request pairs a descriptor
// with flags (1 readable, 2 writable, 4 exceptional condition); the answer
// pairs each ready descriptor with the conditions that hold among those
// asked for, in request order, once for each time the request names it.
#include <sys/select.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "cfun-values.h"
#include "gc.h"
#include "ml-exceptions.h"
#include "posix-os.h"

namespace {

constexpr int NumConditions = 3;  // flag 1 << k is tested in set k

struct Pair {
    int fd;
    int flags;
};

// The answer is built from the last pair.  It is not bounded by the room of
// a C call, so each pair and cons has its room tested, with the list so
// far as the root.
MLValue PairList(MLState* msp, const std::vector<Pair>& pairs)
{
    MLValue list = MLNil;
    for (size_t i = pairs.size(); i-- > 0;) {
        if (NeedGC(msp, 2 * PairObjSzB))
            InvokeGCWithRoots(msp, 0, &list, nullptr);
        MLValue p = MakeTuple(msp, {INT_CtoML(pairs[i].fd), INT_CtoML(pairs[i].flags)});
        list = MakeCons(msp, p, list);
    }
    return list;
}

}  // namespace

MLValue _ml_OS_poll(MLState* msp, MLValue arg)
{
    // The request is read into C storage first, and descriptors outside
    // the fixed-size sets are refused before anything is waited for.
    std::vector<Pair> request;
    for (MLValue l = RecSel(arg, 0); l != MLNil; l = RecSel(l, 1)) {
        MLValue p = RecSel(l, 0);
        int64_t fd = INT_MLtoC(RecSel(p, 0));
        if (fd < 0 || fd >= FD_SETSIZE) {
            errno = EINVAL;
            return RaiseSysError(msp, nullptr, "<poll>");
        }
        request.push_back({int(fd), int(INT_MLtoC(RecSel(p, 1)))});
    }

    struct timeval tv;
    struct timeval* timeout = nullptr;
    if (MLValue t = RecSel(arg, 1); t != MLNone) {
        MLValue st = RecSel(t, 0);
        tv.tv_sec = time_t(INT_MLtoC(RecSel(st, 0)));
        tv.tv_usec = suseconds_t(INT_MLtoC(RecSel(st, 1)));
        timeout = &tv;
    }

    fd_set sets[NumConditions];
    fd_set* used[NumConditions] = {nullptr, nullptr, nullptr};
    int maxFd = 0;
    for (const Pair& p : request) {
        for (int k = 0; k < NumConditions; k++) {
            if ((p.flags & (1 << k)) == 0) continue;
            if (used[k] == nullptr) {
                used[k] = &sets[k];
                FD_ZERO(used[k]);
            }
            FD_SET(p.fd, used[k]);
        }
        if (p.fd > maxFd) maxFd = p.fd;
    }

    int n = select(maxFd + 1, used[0], used[1], used[2], timeout);
    if (n < 0)
        return RaiseSysError(msp, nullptr, "<poll>");
    if (n == 0)
        return MLNil;

    std::vector<Pair> ready;
    for (const Pair& p : request) {
        int holds = 0;
        for (int k = 0; k < NumConditions; k++)
            if ((p.flags & (1 << k)) != 0 && FD_ISSET(p.fd, used[k]))
                holds |= 1 << k;
        if (holds != 0) ready.push_back({p.fd, holds});
    }
    return PairList(msp, ready);
}
