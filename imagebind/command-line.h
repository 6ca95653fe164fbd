// The command line of imagebind: [options] heap-file.
#pragma once

#include <string>

#include "emit-heap-file.h"

namespace talvo {

struct CommandLine {
    std::string heapFile;  // never empty after parseCommandLine
    std::string outFile;   // empty when no "-o" named one
    Output kind = Output::ObjFile;
};

// Writes the help text to stderr and ends the process with status.
[[noreturn]] void usage(int status);

// Parses argv[1..argc-1]; "-h" and every command-line error end the process
// through usage.  An error prints first a line "imagebind: ..." naming the
// argument it refuses, but for no argument at all, which prints the help
// text alone.
CommandLine parseCommandLine(int argc, char** argv);

// The heap file's name without what follows the last "." of its last path
// component, with the suffix of kind (".o", ".s" or ".ll").
std::string defaultOutputName(const std::string& heapFile, Output kind);

}  // namespace talvo
