// The fixture of the "POSIX-FileSys" tests: the library's functions called
// by name in a fresh working directory.
#pragma once

#include <string>

#include "lib-test.h"
#include "ml-values.h"
#include "scoped-temp-dir.h"

class FileSys : public LibTest {
protected:
    FileSys() : LibTest("POSIX-FileSys") {}

    int64_t OsVal(const char* name) { return GetInt(Call("osval", Str(name))); }
    // (path, mode) and the like.
    MLValue PathWord(const std::string& path, uint64_t w) { return Tup({Str(path), Wd(w)}); }
    MLValue TwoPaths(const std::string& a, const std::string& b) { return Tup({Str(a), Str(b)}); }

    ScopedTempDir dir_;
};

// A file of the given contents, made with the system calls.
void WriteFile(const std::string& path, const std::string& contents = "");
