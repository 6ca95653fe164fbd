// Process-wide settings that main takes from the command line before any ML
// code runs.  Apart from SilentLoad (cleared by booting), GCMessages (ML code
// may change it) and CmdLineArgs (ML code shifts it), they are not written
// after start-up.
#pragma once

#include <cstdio>

extern char** RawArgs;          // argv exactly as the process received it
extern char** CmdLineArgs;      // the ML arguments: argv[1..] without "@SML" ones, NULL-terminated
extern const char* MLCmdName;   // argv[0], or the value of the option "cmdname"
extern unsigned char isBoot;    // option "boot" was given
extern const char* BootFrom;    // path of the boot list
extern const char* LoadImage;   // path of the heap image; NULL: the linked-in image
extern int SilentLoad;          // suppresses the loading messages
extern int DumpObjectStrings;   // the image reader lists code-object tags
extern int GCMessages;          // collector traces on DebugF
extern FILE* DebugF;            // the stream of SayDebug
