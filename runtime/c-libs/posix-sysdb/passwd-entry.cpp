// The password entry that getpwuid and getpwnam return.
#include <pwd.h>

#include <cerrno>

#include "cfun-values.h"
#include "heap-alloc.h"
#include "held-values.h"
#include "ml-exceptions.h"
#include "posix-sysdb.h"

MLValue PasswdEntry(MLState* msp, const struct passwd* pw, const char* location)
{
    // The callers zero errno before the lookup, so a null entry with errno still 0 means that no
    // such user exists.
    if (pw == nullptr)
        return RaiseSysError(msp, errno != 0 ? nullptr : "no such user", location);
    HeldValues held;
    // References into the held slots, not copies: a later collection that moves a string updates
    // what these names read.
    MLValue& name = held.v[0];
    MLValue& home = held.v[1];
    MLValue& shell = held.v[2];
    name = HeldCString(msp, pw->pw_name, &held);
    home = HeldCString(msp, pw->pw_dir, &held);
    shell = HeldCString(msp, pw->pw_shell, &held);
    // One test covers both words and the 5-tuple, because uid and gid are not held and no
    // collection may come between them and the tuple.
    EnsureRoom(msp, 2 * WordObjSzB + ObjBytes(5), &held);
    MLValue uid = WORD_CtoML(msp, uint32_t(pw->pw_uid));
    MLValue gid = WORD_CtoML(msp, uint32_t(pw->pw_gid));
    return MakeTuple(msp, {name, uid, gid, home, shell});
}
