// Shared by the tests of the run-time control library: a fresh heap whose
// exception handler is the top-level one, and the SysErr packet a failing
// function returns, read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

class RunTTest : public ::testing::Test {
protected:
    explicit RunTTest(uint64_t allocSzB = 0, int numGens = -1, int cacheGen = -1);
    TestHeap h_;
    MLState* msp_;
};
