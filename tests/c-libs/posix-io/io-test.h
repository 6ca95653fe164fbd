// The fixture of the "POSIX-IO" tests: the library's functions called by
// name, with pipes and files in a fresh working directory.
#pragma once

#include <string>

#include "lib-test.h"
#include "ml-values.h"
#include "scoped-temp-dir.h"

class PosixIO : public LibTest {
protected:
    PosixIO() : LibTest("POSIX-IO") {}
    ~PosixIO() override;

    int64_t OsVal(const char* name) { return GetInt(Call("osval", Str(name))); }
    // A descriptor the fixture closes at the end.
    int Keep(int fd);
    // A pipe made with pipe(2): {read end, write end}.
    void MakePipe(int fds[2]);
    // A file made with the given contents and opened with the flags.
    int OpenFile(const std::string& path, int flags, const std::string& contents = "");

    ScopedTempDir dir_;
    std::vector<int> fds_;
};
