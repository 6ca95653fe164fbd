// Tables of named platform constants that the POSIX libraries look names up
// in.  A table is sorted by strcmp on the names, with no name twice; its row
// count belongs to the function that searches it.
#pragma once

#include <cstdint>

#include "ml-base.h"

struct MLState;

struct NameValue {
    const char* name;
    int32_t value;
};

// The row of tbl named name; null when there is none.
NameValue* _ml_posix_nv_lookup(const char* name, NameValue* tbl, int32_t count);

// What a library's "osval" returns: the value of the row named name as a
// tagged integer, or SysErr "system constant not defined" at "<osval>".
MLValue NameValueToML(MLState* msp, const char* name, NameValue* tbl, int32_t count);
