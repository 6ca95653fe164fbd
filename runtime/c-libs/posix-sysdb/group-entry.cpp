// The group entry that getgrgid and getgrnam return.
#include <grp.h>

#include <cerrno>

#include "cfun-values.h"
#include "heap-alloc.h"
#include "held-values.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-sysdb.h"

// The member list comes first: ML_CStringList collects with no root but
// its own list.  It may spend the call's room, so each later step tests
// the room again.
MLValue GroupEntry(MLState* msp, const struct group* g, const char* location)
{
    if (g == nullptr)
        return RaiseSysError(msp, errno != 0 ? nullptr : "no such group", location);
    HeldValues held;
    MLValue& members = held.v[0];
    MLValue& name = held.v[1];
    members = ML_CStringList(msp, g->gr_mem);
    name = HeldCString(msp, g->gr_name, &held);
    EnsureRoom(msp, WordObjSzB + ObjBytes(3), &held);
    MLValue gid = WORD_CtoML(msp, uint32_t(g->gr_gid));
    return MakeTuple(msp, {name, gid, members});
}
