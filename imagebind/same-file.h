// Whether imagebind's output would be written over its own heap file.
#pragma once

#include <string>

namespace talvo {

// Whether the names a and b lead to one file: the same device and inode,
// links followed as an open follows them.  A name that leads to no file is
// the same as none.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace talvo
