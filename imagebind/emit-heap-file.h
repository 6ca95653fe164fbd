// Writing a heap image as a file that defines the constant talvo_heap_image.
#pragma once

#include <string_view>
#include <vector>

namespace talvo {

// What emitHeapFile writes.
enum class Output {
    ObjFile = 0,      // native object file
    AsmFile = 1,      // assembly text
    LLVMAsmFile = 2,  // LLVM IR text
};

// Writes to outFile a module named srcName ("heap-image" when empty) that
// defines the global talvo_heap_image as { i64 2n+1, [n x i8] image }, n
// being image.size().  The caller pads the image to a multiple of 8 bytes,
// so the symbol's size, 8 + n, is a multiple of 8 and its first word odd.
// Returns true when it failed, after printing the reason to stderr; an
// outFile that is replaced (a regular file, or none yet) is then as it was
// before (see OutputFile).
bool emitHeapFile(std::string_view outFile, const std::vector<char>& image, Output kind,
                  std::string_view srcName);

}  // namespace talvo
