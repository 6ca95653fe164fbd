// The argument and environment vectors of the exec family.
#pragma once

#include <vector>

#include "ml-base.h"

// The data pointers of the strings of an ML string list, in list order,
// then a null pointer.  The vector is malloc'd storage, so a list of any
// length fits; the pointers are valid until the next collection.
std::vector<char*> ExecVector(MLValue strings);
