// The heap options on the command line: "@SMLalloc", "@SMLngens",
// "@SMLvmcache" and "@SMLunlimited-heap".  Unset fields keep the values
// that InitHeap replaces by the defaults.  The command name is no option,
// whatever it begins with: the scan starts after it, as the kernel's does.
#include <cstdlib>
#include <cstring>

#include "heap.h"
#include "messages.h"
#include "options.h"

int UnlimitedHeap = 0;

// The decimal at the start of text, read as atoi reads it (leading white
// space, a sign, digits up to the first other character; no digits is 0),
// brought into lo..hi.  atoi wraps a number past an int, so 4294967299
// would give 3; strtol, which accepts the same texts, saturates instead,
// so every number above hi gives hi and every one below lo gives lo,
// however many digits it has.
static int DecimalIn(const char* text, int lo, int hi)
{
    long n = strtol(text, nullptr, 10);
    return n < lo ? lo : (n > hi ? hi : int(n));
}

static bool MissingArg(const char* value, const char* option)
{
    if (value[0] != '\0') return false;
    Error("missing argument for \"%s\" option\n", option);
    return true;
}

// Sets allocSzB from the option's text; false on an option error.
static bool ParseAllocSize(HeapParams* p, const char* value)
{
    int64_t n = GetSzOption(1024, value);
    if (n < 0) {
        Error("bad argument for \"@SMLalloc\" option\n");
        Error("argument for \"@SMLalloc\" option too small; using %dk\n", 128);
        p->allocSzB = MinAllocSzB;
        return false;
    }
    if (uint64_t(n) < MinAllocSzB) {
        Error("argument for \"@SMLalloc\" option too small; using %dk\n", 128);
        p->allocSzB = MinAllocSzB;
        return true;
    }
    p->allocSzB = uint64_t(n);
    return true;
}

HeapParams* ParseHeapParams(char** argv)
{
    HeapParams* p = static_cast<HeapParams*>(malloc(sizeof(HeapParams)));
    if (p == nullptr) Die("unable to allocate heap_params");
    p->allocSzB = 0;
    p->numGens = -1;
    p->cacheGen = -1;

    char name[OptionNameBufSize];
    char** arg = argv;
    if (*arg != nullptr) arg++;
    for (; *arg != nullptr; arg++) {
        const char* value;
        if (!isRuntimeOption(*arg, name, &value)) continue;
        bool ok = true;
        if (strcmp(name, "alloc") == 0) {
            ok = !MissingArg(value, "alloc") && ParseAllocSize(p, value);
        } else if (strcmp(name, "ngens") == 0) {
            ok = !MissingArg(value, "ngens");
            if (ok) p->numGens = DecimalIn(value, 1, MaxNumGens);
        } else if (strcmp(name, "vmcache") == 0) {
            ok = !MissingArg(value, "vmcache");
            if (ok) p->cacheGen = DecimalIn(value, 0, MaxNumGens);
        } else if (strcmp(name, "unlimited-heap") == 0) {
            UnlimitedHeap = 1;
        }
        if (!ok) {
            free(p);
            return nullptr;
        }
    }
    return p;
}
