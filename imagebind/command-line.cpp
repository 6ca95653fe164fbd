// Options are compared in full and examined left to right, so "-h" ends the
// parse before anything after it is looked at, while an error before it wins.
#include "command-line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace talvo {

void usage(int status)
{
    std::fputs("usage: imagebind [ options ] <heap-file>\n", stderr);
    std::fputs("options:\n", stderr);
    std::fputs("    -o <obj-file>     -- specify the name of the output file\n", stderr);
    std::fputs("    -S                -- emit assembly code to the output file\n", stderr);
    std::fputs("    -emit-llvm        -- emit generated LLVM assembly to the output file\n",
               stderr);
    std::exit(status);
}

namespace {

bool isOption(std::string_view arg)
{
    return !arg.empty() && arg[0] == '-';
}

// Handles the option argv[i]; returns the index of its last argument.
int takeOption(int argc, char** argv, int i, CommandLine& cl)
{
    std::string_view opt = argv[i];
    if (opt == "-h")
        usage(0);
    if (opt == "-S") {
        cl.kind = Output::AsmFile;
    } else if (opt == "-emit-llvm") {
        cl.kind = Output::LLVMAsmFile;
    } else if (opt == "-o") {
        if (i + 1 >= argc || isOption(argv[i + 1]))
            usage(1);
        cl.outFile = argv[++i];
    } else {
        usage(1);
    }
    return i;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    if (argc < 2)
        usage(1);
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i])) {
            i = takeOption(argc, argv, i, cl);
        } else if (cl.heapFile.empty()) {
            cl.heapFile = argv[i];  // an empty name names no file
        } else {
            usage(1);
        }
    }
    if (cl.heapFile.empty())
        usage(1);
    return cl;
}

std::string defaultOutputName(const std::string& heapFile, Output kind)
{
    size_t base = heapFile.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = heapFile.rfind('.');
    std::string stem = dot != std::string::npos && dot >= base ? heapFile.substr(0, dot) : heapFile;
    switch (kind) {
    case Output::AsmFile:
        return stem + ".s";
    case Output::LLVMAsmFile:
        return stem + ".ll";
    case Output::ObjFile:
        break;
    }
    return stem + ".o";
}

}  // namespace talvo
