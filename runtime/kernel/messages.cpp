// Say, SayDebug, Error, Die and Exit.  They run on the main thread only,
// except that the fault handler may Die for a fault outside ML code.
#include "messages.h"

#include <cstdarg>
#include <cstdlib>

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
