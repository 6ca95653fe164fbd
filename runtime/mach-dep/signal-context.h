// The interrupted machine context that a SA_SIGINFO handler receives, on
// Linux x86-64: the instruction pointer and r14, which holds the limit
// pointer while ML code runs.
#pragma once

#include <cstdint>
#include <ucontext.h>

inline uint64_t SigContextPC(const void* context)
{
    return uint64_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

inline void SetSigContextPC(void* context, uint64_t pc)
{
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] = greg_t(pc);
}

inline uint64_t SigContextLimitPtr(const void* context)
{
    return uint64_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_R14]);
}

// ML code's next limit test fails and enters the runtime.
inline void ZeroSigContextLimitPtr(void* context)
{
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_R14] = 0;
}
