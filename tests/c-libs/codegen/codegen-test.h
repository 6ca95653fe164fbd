// The "CodeGen" library's tests: units built with the CFG test builders
// and pickled by their writer are handed to "generate" by ML code; what it
// returns is made a code object with "mkCodeObj" and a closure with
// "mkExec", and run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cfg.hpp"
#include "lib-test.h"
#include "ml-base.h"
#include "ml-harness.h"

class CodeGenTest : public LibTest {
protected:
    // Every test starts as a process does, without a context (one made by
    // an earlier test of the same process is deleted).
    CodeGenTest();

    // "generate" applied to (name, pickle) by ML code: the pair it returns.
    MLValue Generate(const std::string& name, const std::string& pickle);
    // The same for the unit's pickle; the unit is deleted.
    MLValue Generate(const std::string& name, CFG::comp_unit* unit);
    // A function of "TALVO-RunT" applied to arg by ML code.
    MLValue CallRunT(const char* fn, MLValue arg);
    // mkExec's closure at offset 0 of mkCodeObj's code object made of the
    // code vector of a "generate" result.
    MLValue Executable(MLValue generated);
    // The closure applied to arg by ML code that catches what it raises.
    Caught Apply(MLValue closure, MLValue arg);
    // Generate, Executable and Apply: the unit's entry applied to arg.
    Caught Run(CFG::comp_unit* unit, MLValue arg, const std::string& name = "unit.sml");
    // The value of Run; a failure of the test when it raises.
    MLValue RunValue(CFG::comp_unit* unit, MLValue arg, const std::string& name = "unit.sml");
};

// The bytes of a byte vector.
std::string Bytes(MLValue vec);
