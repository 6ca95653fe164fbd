// A bin-file entry of the boot list: path, path@offset or
// path@offset:name.  The first "@" starts the archive offset, which is
// decimal, hexadecimal after "0x" or octal after a leading zero.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "boot-internal.h"
#include "messages.h"

BinEntry ParseBinEntry(const std::string& entry)
{
    size_t at = entry.find('@');
    if (at == std::string::npos)
        return {entry, 0, entry};
    BinEntry be{entry.substr(0, at), 0, entry.substr(0, at)};
    const char* digits = entry.c_str() + at + 1;
    char* end = nullptr;
    errno = 0;
    unsigned long long offset = strtoull(digits, &end, 0);
    // The offset is sought to with fseek, which takes a long.
    bool ok = *digits >= '0' && *digits <= '9' && errno == 0 && offset <= LONG_MAX
        && (*end == '\0' || *end == ':');
    if (!ok)
        Die("malformed archive offset in boot-list entry \"%s\"", entry.c_str());
    be.offset = offset;
    if (*end == ':')
        be.display = end + 1;
    return be;
}
