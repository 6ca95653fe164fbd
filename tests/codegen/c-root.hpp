// c-root.hpp -- a variable that the collector takes as a root while it
// lives, for C++ code that keeps heap values across runs of ML code.
// Code objects are the case in point: a major collection frees every big
// object that nothing in the heap refers to, and tests hold code addresses
// in variables that the collector never sees.

#pragma once

#include <algorithm>

#include "ml-base.h"
#include "ml-globals.h"

namespace talvo::cgtest {

class CRootVar {
public:
    CRootVar() { CRoots[NumCRoots++] = &value; }
    ~CRootVar()
    {
        MLValue** end = CRoots + NumCRoots;
        MLValue** root = std::find(CRoots, end, &value);
        std::copy(root + 1, end, root);
        NumCRoots -= static_cast<int>(root != end);
    }
    CRootVar(const CRootVar&) = delete;
    CRootVar& operator=(const CRootVar&) = delete;

    MLValue value = MLUnit;
};

} // namespace talvo::cgtest
