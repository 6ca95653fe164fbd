// Options are compared in full and examined left to right, so "-h" ends the
// parse before anything after it is looked at, while an error before it wins.
#include "command-line.h"

#include <cstdio>
#include <cstdlib>
#include <string>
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
    std::fputs("    -h                -- print this help and exit\n", stderr);
    std::exit(status);
}

namespace {

// Writes "imagebind: " and what is wrong, then the help text, and ends the
// process with status 1.
[[noreturn]] void usageError(const std::string& what)
{
    std::fprintf(stderr, "imagebind: %s\n", what.c_str());
    usage(1);
}

std::string quoted(std::string_view arg)
{
    return "'" + std::string(arg) + "'";
}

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
        if (i + 1 >= argc)
            usageError("'-o' needs an output file name");
        if (isOption(argv[i + 1]))
            usageError("'-o' needs an output file name, not " + quoted(argv[i + 1]));
        cl.outFile = argv[++i];
    } else {
        usageError("unknown option " + quoted(opt));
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
            usageError("two heap files, " + quoted(cl.heapFile) + " and " + quoted(argv[i]));
        }
    }
    if (cl.heapFile.empty())
        usageError("no heap file");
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
