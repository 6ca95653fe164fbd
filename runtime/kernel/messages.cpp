// Say, SayDebug, Error, Die and Exit, and the escape of outside bytes for
// them.  They run on the main thread only, except that the fault handler
// may Die for a fault outside ML code.
#include "messages.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "runtime-globals.h"

void Say(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fflush(stdout);
}

void SayDebug(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(DebugF, fmt, ap);
    va_end(ap);
    fflush(DebugF);
}

void Error(const char* fmt, ...)
{
    va_list ap;
    fprintf(stderr, "%s: Error -- ", MLCmdName);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void Die(const char* fmt, ...)
{
    va_list ap;
    fprintf(stderr, "%s: Fatal error -- ", MLCmdName);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    Exit(1);
}

void Exit(int status)
{
    exit(status);
}

namespace {

// The escape of byte c into esc, or c itself where it prints as it is.
void EscapeByte(unsigned char c, char esc[5])
{
    switch (c) {
    case '\n': strcpy(esc, "\\n"); return;
    case '\t': strcpy(esc, "\\t"); return;
    case '\r': strcpy(esc, "\\r"); return;
    case '\\': strcpy(esc, "\\\\"); return;
    case '"': strcpy(esc, "\\\""); return;
    default:
        if (c < 0x20 || c >= 0x7f)
            snprintf(esc, 5, "\\x%02x", c);
        else
            esc[0] = char(c), esc[1] = '\0';
    }
}

}  // namespace

const char* EscapeBytes(const char* s, char* buf, size_t n)
{
    size_t at = 0;
    for (; *s != '\0'; s++) {
        char esc[5];
        EscapeByte(static_cast<unsigned char>(*s), esc);
        size_t len = strlen(esc);
        // Room stays for "..." and the zero byte.
        if (at + len + 4 > n) {
            memcpy(buf + at, "...", 3);
            at += 3;
            break;
        }
        memcpy(buf + at, esc, len);
        at += len;
    }
    buf[at] = '\0';
    return buf;
}
