// Building an entry of several strings whose sizes come from outside: the
// values made so far are held here, and every collection on the way takes
// them as roots.
#pragma once

#include <cstdint>

#include "ml-base.h"

struct MLState;

struct HeldValues {
    static constexpr int Max = 4;
    MLValue v[Max] = {MLUnit, MLUnit, MLUnit, MLUnit};
};

// Collects at level 0 first when `bytes` more would reach the allocation
// limit.
void EnsureRoom(MLState* msp, uint64_t bytes, HeldValues* held);

// A copy of s in the heap.  A short one is made at the allocation pointer
// after EnsureRoom; a long one's data goes to generation 1, whose room may
// take a collection, so the held values ride through it in a record.
MLValue HeldCString(MLState* msp, const char* s, HeldValues* held);
