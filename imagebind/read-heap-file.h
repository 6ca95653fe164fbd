// Reading the heap file that imagebind embeds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvo {

// The file's bytes followed by zero bytes up to a multiple of 8, or nothing
// after printing "[FATAL ERROR] unable to read heap file '<name>'" when the
// file is missing, is no regular file or cannot be read whole.
std::optional<std::vector<char>> readHeapFile(const std::string& name);

}  // namespace talvo
