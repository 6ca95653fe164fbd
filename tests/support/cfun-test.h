// Shared by the tests of the C-function libraries: a fresh heap whose
// exception handler is the top-level one, the rows as ML code binds them,
// and the SysErr packet a failing function returns, read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "c-library.h"
#include "ml-base.h"
#include "test-heap.h"

struct SysErrInfo {
    std::string message;
    std::optional<int64_t> err;   // SOME errno
    std::vector<std::string> traceback;
};

// Whether v is a SysErr packet that was raised: the identity is SysErr's
// and the ML state is switched to the handler with v as argument.
::testing::AssertionResult IsRaisedSysErr(MLState* msp, MLValue v);
SysErrInfo ReadSysErr(MLValue packet);

// Registers the runtime's static objects and every library function in
// the C-symbol table, once per process, as main does before an image is
// written.
void EnsureCSymbols();

// A row that a library's table should hold: the ML name and the C function.
struct ExpectedRow {
    const char* name;
    CFunPtr fn;
};

class CFunTest : public ::testing::Test {
protected:
    explicit CFunTest(uint64_t allocSzB = 0, int numGens = -1, int cacheGen = -1);
    // The row that ML code binds as lib.fn (BindFromML), or null when it
    // binds unit.
    const CFunction* BindRow(const char* lib, const char* fn);
    // Whether lib's table holds exactly these rows in this order, and ML
    // code binds each by its name to that row.
    ::testing::AssertionResult TableHolds(const CLibrary& lib, const std::vector<ExpectedRow>& rows);
    TestHeap h_;
    MLState* msp_;
};
