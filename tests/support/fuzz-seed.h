// The seed of a mutation run.  TALVO_FUZZ_SEED, read as strtoull reads it
// with base 0 (decimal, 0x hex or 0 octal), replaces a test's own seed, so
// that a longer campaign runs other seeds without an edit; every seed must
// pass.  A value that is not wholly a number stops the test program, since
// running the default seed instead would pass for the wrong reason.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline uint64_t FuzzSeed(uint64_t fallback)
{
    const char* text = std::getenv("TALVO_FUZZ_SEED");
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    errno = 0;
    unsigned long long seed = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0') {
        std::fprintf(stderr, "TALVO_FUZZ_SEED=\"%s\" is not a number\n", text);
        std::abort();
    }
    return seed;
}
