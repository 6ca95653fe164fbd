// The byte ranges that ML code hands to read and write: n bytes from
// offset in a sequence (vector or array) of len bytes.  A range that does
// not lie inside the sequence would read or write the heap around it; it
// is refused with EINVAL before any call.
#pragma once

#include <cerrno>
#include <cstdint>

#include "ml-exceptions.h"

inline bool InSequence(int64_t offset, int64_t n, int64_t len)
{
    return offset >= 0 && n >= 0 && n <= len - offset;
}

inline MLValue RaiseBadRange(MLState* msp, const char* location)
{
    errno = EINVAL;
    return RaiseSysError(msp, nullptr, location);
}
