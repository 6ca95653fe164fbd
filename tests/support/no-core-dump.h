// A process that a test expects to crash (a death test's child, a forked
// part of a test) dumps no core: with core dumps on and the kernel's plain
// pattern "core", the file would land in the working directory, a folder
// of the build tree that nothing cleans, and every run would add it again.
#pragma once

#include <sys/resource.h>

// Turns core dumps off for this process and what it starts.  Only the soft
// limit goes to zero; the hard one stays as it was.
inline void DumpNoCore()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_CORE, &rl) == 0) {
        rl.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &rl);
    }
}
