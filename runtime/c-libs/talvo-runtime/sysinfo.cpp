// sysInfo: what ML code is told about the system, by key.
#include <cstring>

#include "heap-alloc.h"
#include "ml-alloc.h"
#include "talvo-runt.h"

namespace {

struct SysInfoRow {
    const char* key;
    const char* answer;
};

const SysInfoRow SysInfo[] = {
    {"OS_NAME", "Darwin"},
    {"OS_VERSION", "<unknown>"},
    {"HEAP_SUFFIX", "amd64-darwin"},
    {"ARCH_NAME", "AMD64"},
};

}  // namespace

// SOME answer for a known key, NONE otherwise.
MLValue _ml_RunT_sysinfo(MLState* msp, MLValue arg)
{
    const char* key = StringChars(arg);
    for (const SysInfoRow& row : SysInfo) {
        if (strcmp(key, row.key) != 0)
            continue;
        MLValue s = ML_CString(msp, row.answer);
        Word* some = AllocSmall(msp, MakeDesc(1, TagRecord), 1);
        some[0] = s;
        return PtrToML(some);
    }
    return MLNone;
}
