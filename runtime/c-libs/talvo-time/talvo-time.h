// The functions of the time library "TALVO-Time", in the order of its
// function table.  Times cross as 64-bit counts of nanoseconds in a
// BoxedWord.
#pragma once

#include <cstdint>

#include "heap-alloc.h"
#include "ml-base.h"

struct MLState;

MLValue _ml_Time_gettime(MLState* msp, MLValue arg);    // unit -> (user, system, gc) ns
MLValue _ml_Time_timeofday(MLState* msp, MLValue arg);  // unit -> ns since the epoch

constexpr int64_t NsPerSecond = 1000000000;
constexpr int64_t NsPerUSecond = 1000;

// Seconds and microseconds as nanoseconds, in 64 bits.
constexpr int64_t Nanoseconds(int64_t seconds, int64_t uSeconds)
{
    return seconds * NsPerSecond + uSeconds * NsPerUSecond;
}

// A BoxedWord at the allocation pointer.
inline MLValue AllocNanoseconds(MLState* msp, int64_t ns)
{
    Word* w = AllocSmall(msp, DescBoxedWord, 1);
    w[0] = Word(ns);
    return PtrToML(w);
}
