// A file is known by its device and inode, whatever the name: a symbolic or
// hard link, "./", "..", or /dev/stdout for a descriptor open on it.
#include "same-file.h"

#include <sys/stat.h>

namespace talvo {

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace talvo
