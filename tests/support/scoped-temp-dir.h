// A fresh directory for a test that works with files: made with mkdtemp
// under testing::TempDir() and made the working directory; at the end the
// working directory and the file-creation mask are put back and the
// directory is removed with all it holds.
#pragma once

#include <string>

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // The directory's absolute path.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int oldCwd_;
    unsigned oldMask_;
};
