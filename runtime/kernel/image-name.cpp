// Heap-image file names end in ImageSuffix.
#include <cstring>

#include "options.h"

int QualifyImageName(char* buf, size_t bufSize)
{
    size_t len = strnlen(buf, bufSize);
    size_t sfxLen = strlen(ImageSuffix);
    if (len == bufSize)
        return -1;  // not a NUL-terminated name: nothing can be appended safely
    if (len >= sfxLen && strcmp(buf + len - sfxLen, ImageSuffix) == 0)
        return 0;
    if (bufSize - len <= sfxLen)
        return -1;
    memcpy(buf + len, ImageSuffix, sfxLen + 1);
    return 1;
}
