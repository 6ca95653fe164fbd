// Settings taken from the command line; see runtime-globals.h.
#include "runtime-globals.h"

char** RawArgs = nullptr;
char** CmdLineArgs = nullptr;
// Messages printed before main has read argv[0] still name the program.
const char* MLCmdName = "runtime";
unsigned char isBoot = 0;
const char* BootFrom = nullptr;
const char* LoadImage = nullptr;
int SilentLoad = 1;
int DumpObjectStrings = 0;
int GCMessages = 0;
FILE* DebugF = stderr;
