// Look-up in a sorted table of named constants.
#include "name-value.h"

#include <cstdlib>
#include <cstring>

#include "ml-exceptions.h"

namespace {

// bsearch's key: a record holding the name, compared like a row.
struct NameKey {
    const char* name;
};

int cmp(const void* key, const void* row)
{
    return strcmp(static_cast<const NameKey*>(key)->name, static_cast<const NameValue*>(row)->name);
}

}  // namespace

NameValue* _ml_posix_nv_lookup(const char* name, NameValue* tbl, int32_t count)
{
    if (count <= 0)
        return nullptr;
    NameKey key = {name};
    return static_cast<NameValue*>(bsearch(&key, tbl, size_t(count), sizeof(NameValue), cmp));
}

MLValue NameValueToML(MLState* msp, const char* name, NameValue* tbl, int32_t count)
{
    const NameValue* row = _ml_posix_nv_lookup(name, tbl, count);
    if (row == nullptr)
        return RaiseSysError(msp, "system constant not defined", "<osval>");
    return INT_CtoML(row->value);
}
