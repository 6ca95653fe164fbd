// A fresh directory for a test that works with files, made the working
// directory: a scratch directory of the test (test-scratch.h), which goes
// or stays with the test's own.  At the end the working directory and the
// file-creation mask are put back.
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
