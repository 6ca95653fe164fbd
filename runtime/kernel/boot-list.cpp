// Reading the boot list: an optional "%" line with the limits, then one
// entry per line.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "boot-internal.h"
#include "messages.h"

namespace {

constexpr size_t DfltMaxEntries = 1024;
constexpr size_t DfltLineBufSzB = 512;
constexpr int LimitsLineSzB = 128;

struct BootListLimits {
    size_t maxEntries;
    size_t lineBufSzB;  // an entry holds at most lineBufSzB - 1 characters
};

// One unsigned number in decimal, hexadecimal after "0x" or octal after a
// leading zero; false when there is none or it does not fit.
bool ParseNumber(const char* s, char** end, unsigned long long* n)
{
    if (*s < '0' || *s > '9')
        return false;
    errno = 0;
    *n = strtoull(s, end, 0);
    return errno == 0;
}

// The rest of the "%" line: the greatest number of entries, one blank, and
// the greatest entry length.  Anything else is refused, and so is a line
// longer than its buffer.
BootListLimits ReadLimits(FILE* f, const char* path)
{
    char line[LimitsLineSzB];
    if (fgets(line, sizeof line, f) == nullptr)
        Die("unable to read first line in \"%s\" after %%", path);
    size_t len = strlen(line);
    if (len == sizeof line - 1 && line[len - 1] != '\n' && !feof(f))
        Die("first line of bootlist file \"%s\" is too long", path);
    unsigned long long maxEntries, maxLen;
    char* p;
    bool ok = ParseNumber(line, &p, &maxEntries) && *p == ' '
        && ParseNumber(p + 1, &p, &maxLen) && (*p == '\0' || *p == '\n');
    // fgets takes the buffer size as an int.
    if (!ok || maxLen > INT_MAX - 2)
        Die("malformed first line in bootlist file \"%s\"", path);
    return {size_t(maxEntries), size_t(maxLen) + 2};
}

BootListLimits ReadHeading(FILE* f, const char* path)
{
    int c = getc(f);
    if (c == EOF)
        Die("bootlist file \"%s\" is empty", path);
    if (c == '%')
        return ReadLimits(f, path);
    ungetc(c, f);
    return {DfltMaxEntries, DfltLineBufSzB};
}

// A line longer than the buffer comes in pieces, each an entry of its own.
void ReadEntries(FILE* f, BootListLimits lim, std::vector<std::string>* entries)
{
    char* buf = static_cast<char*>(malloc(lim.lineBufSzB));
    if (buf == nullptr)
        Die("unable to allocate space for boot file names");
    try {
        entries->reserve(lim.maxEntries);
    } catch (const std::exception&) {
        Die("unable to allocate space for boot file name table");
    }
    while (fgets(buf, int(lim.lineBufSzB), f) != nullptr) {
        if (entries->size() == lim.maxEntries)
            Die("too many files\n");
        size_t len = strlen(buf);
        if (len > 0 && buf[len - 1] == '\n')
            buf[--len] = '\0';
        entries->emplace_back(buf, len);
    }
    free(buf);
}

}  // namespace

bool ReadBootList(const char* path, std::vector<std::string>* entries)
{
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return false;
    BootListLimits lim = ReadHeading(f, path);
    ReadEntries(f, lim, entries);
    fclose(f);
    return true;
}
