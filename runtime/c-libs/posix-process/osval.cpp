// osval: the value of a named constant that ML code passes to waitpid.
#include <sys/wait.h>

#include <iterator>

#include "name-value.h"
#include "posix-process.h"

namespace {

// Sorted by strcmp on the names.
NameValue values[] = {
    {"WNOHANG", WNOHANG},
    {"WUNTRACED", WUNTRACED},
};

static_assert(std::size(values) == 2);

}  // namespace

MLValue _ml_P_Process_osval(MLState* msp, MLValue arg)
{
    return NameValueToML(msp, StringChars(arg), values, int32_t(std::size(values)));
}
