// The kernel's runtime options.  Names are matched exactly, in the order of
// KernelOptions; a later occurrence overrides an earlier one.
#include "kernel-options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "options.h"
#include "runtime-globals.h"

namespace {

// An option's action; false when it reported an error.
using OptionAction = bool (*)(const char* name, const char* value);

bool RequireValue(const char* name, const char* value)
{
    if (*value != '\0')
        return true;
    Error("missing argument for \"%s\" option\n", name);
    return false;
}

bool OptBoot(const char* name, const char* value)
{
    if (!RequireValue(name, value))
        return false;
    isBoot = 1;
    BootFrom = value;
    return true;
}

bool OptLoad(const char* name, const char* value)
{
    if (!RequireValue(name, value))
        return false;
    LoadImage = value;
    return true;
}

bool OptCmdName(const char* name, const char* value)
{
    if (!RequireValue(name, value))
        return false;
    MLCmdName = value;
    return true;
}

bool OptQuiet(const char*, const char*) { SilentLoad = 1; return true; }
bool OptObjects(const char*, const char*) { DumpObjectStrings = 1; return true; }
bool OptVerbose(const char*, const char*) { SilentLoad = 0; return true; }
bool OptGCMessages(const char*, const char*) { GCMessages = 1; return true; }

// A stream opened by an earlier "debug" stays open: nothing closes it.
bool OptDebug(const char* name, const char* value)
{
    if (!RequireValue(name, value))
        return false;
    FILE* f = fopen(value, "w");
    if (f == nullptr) {
        DebugF = stderr;
        Error("unable to open debug output file \"%s\"\n", value);
        return false;
    }
    DebugF = f;
    return true;
}

struct KernelOption {
    const char* name;
    OptionAction act;
};

const KernelOption KernelOptions[] = {
    {"boot", OptBoot},
    {"load", OptLoad},
    {"cmdname", OptCmdName},
    {"quiet", OptQuiet},
    {"objects", OptObjects},
    {"verbose", OptVerbose},
    {"gcmessages", OptGCMessages},
    {"debug", OptDebug},
};

// False when the option named an error; an unknown name is no error.
bool ActOnOption(const char* name, const char* value)
{
    for (const KernelOption& opt : KernelOptions)
        if (strcmp(name, opt.name) == 0)
            return opt.act(name, value);
    return true;
}

}  // namespace

bool ParseKernelOptions(int argc, char** argv)
{
    RawArgs = argv;
    // One slot per argument: the command name's slot takes the terminating
    // NULL.  A process started with no arguments at all still needs that one.
    CmdLineArgs = static_cast<char**>(malloc(sizeof(char*) * (argc > 0 ? argc : 1)));
    if (CmdLineArgs == nullptr)
        Die("unable to allocate argument vector");
    if (argc > 0 && argv[0] != nullptr)
        MLCmdName = argv[0];
    bool errors = false;
    int n = 0;
    for (int i = 1; i < argc; i++) {
        char name[OptionNameBufSize];
        const char* value;
        if (!isRuntimeOption(argv[i], name, &value))
            CmdLineArgs[n++] = argv[i];
        else if (!ActOnOption(name, value))
            errors = true;
    }
    CmdLineArgs[n] = nullptr;
    return errors;
}
