// imagebind: turns a heap image file into an object file (or assembly, or
// LLVM IR text) that defines the constant talvo_heap_image holding it, for
// linking into a runtime that starts from that image.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "command-line.h"
#include "emit-heap-file.h"
#include "read-heap-file.h"
#include "same-file.h"

int main(int argc, char** argv)
{
    talvo::CommandLine cl = talvo::parseCommandLine(argc, argv);
    if (cl.outFile.empty())
        cl.outFile = talvo::defaultOutputName(cl.heapFile, cl.kind);
    // Refused before anything is read or written: the output would replace
    // the image, or write over it in place.
    if (talvo::sameFile(cl.outFile, cl.heapFile)) {
        std::fprintf(stderr, "[FATAL ERROR] output file '%s' is the heap file '%s'\n",
                     cl.outFile.c_str(), cl.heapFile.c_str());
        return 1;
    }
    std::optional<std::vector<char>> image = talvo::readHeapFile(cl.heapFile);
    if (!image)
        return 1;
    return talvo::emitHeapFile(cl.outFile, *image, cl.kind, "") ? 1 : 0;
}
