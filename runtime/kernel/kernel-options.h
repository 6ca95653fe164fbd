// The kernel's own runtime options.
#pragma once

// Sets RawArgs, CmdLineArgs and MLCmdName from the command line and acts on
// every kernel option in it, in order; an "@SML" argument that names no
// kernel option is dropped.  Every error is reported through Error and the
// scan goes on; the result tells whether there was one.
bool ParseKernelOptions(int argc, char** argv);
