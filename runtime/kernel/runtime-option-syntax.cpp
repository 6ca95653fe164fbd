// The syntax shared by every runtime option: "@SML" name ["=" value], and
// the value syntax of size options.
#include <cstdint>
#include <cstring>

#include "options.h"

int isRuntimeOption(const char* arg, char* name, const char** value)
{
    if (strncmp(arg, "@SML", 4) != 0)
        return 0;
    const char* start = arg + 4;
    const char* eq = strchr(start, '=');
    size_t len = eq ? size_t(eq - start) : strlen(start);
    // A name that does not fit the buffer is replaced by the empty name,
    // which no option has, rather than cut to a prefix.
    if (len >= OptionNameBufSize)
        len = 0;
    memcpy(name, start, len);
    name[len] = '\0';
    *value = eq ? eq + 1 : start + strlen(start);
    return 1;
}

int64_t GetSzOption(int64_t scale, const char* text)
{
    const char* p = text;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        int digit = *p - '0';
        if (n > (INT64_MAX - digit) / 10)
            return -1;
        n = n * 10 + digit;
        p++;
    }
    if (p == text)
        return -1;
    switch (*p) {
    case '\0': break;
    case 'k': case 'K': scale = 1024; break;
    case 'm': case 'M': scale = 1048576; break;
    default: return -1;
    }
    if (scale <= 0 || n > INT64_MAX / scale)
        return -1;
    return n * scale;
}
