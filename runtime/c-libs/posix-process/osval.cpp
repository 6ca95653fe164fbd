// osval: the value of a named constant that ML code passes to waitpid.
#include <sys/wait.h>

#include <iterator>

#include "ml-exceptions.h"
#include "name-value.h"
#include "posix-process.h"

namespace {

// Sorted by strcmp on the names.
NameValue values[] = {
    {"WNOHANG", WNOHANG},
    {"WUNTRACED", WUNTRACED},
};

}  // namespace

MLValue _ml_P_Process_osval(MLState* msp, MLValue arg)
{
    const NameValue* row = _ml_posix_nv_lookup(StringChars(arg), values, int32_t(std::size(values)));
    if (row == nullptr)
        return RaiseSysError(msp, "system constant not defined", "<osval>");
    return INT_CtoML(row->value);
}
