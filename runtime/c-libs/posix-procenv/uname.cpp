// uname: the system's identification as (field name, value) pairs, from
// "sysname" to "machine".
#include <sys/utsname.h>

#include <iterator>

#include "cfun-values.h"
#include "ml-alloc.h"
#include "ml-exceptions.h"
#include "posix-procenv.h"

// The five fields are short (at most 65 bytes each), so the list fits in
// the room of a C call.
MLValue _ml_P_ProcEnv_uname(MLState* msp, MLValue arg)
{
    struct utsname u;
    if (uname(&u) < 0)
        return RaiseSysError(msp, nullptr, "<uname>");
    const struct {
        const char* name;
        const char* value;
    } fields[] = {
        {"sysname", u.sysname}, {"nodename", u.nodename}, {"release", u.release},
        {"version", u.version}, {"machine", u.machine},
    };
    MLValue list = MLNil;
    for (size_t i = std::size(fields); i-- > 0;) {
        MLValue name = ML_CString(msp, fields[i].name);
        MLValue value = ML_CString(msp, fields[i].value);
        list = MakeCons(msp, MakeTuple(msp, {name, value}), list);
    }
    return list;
}
