// no-codegen.cpp -- the stop that stands in for code generation in programs
// built without the code generator.

#include "cfg-no-codegen.hpp"

#include <cstdlib>
#include <iostream>

namespace talvo::cfgcg {

void noCodeGenerator(const char* operation)
{
    std::cerr << "[cfg] no code generator in this program: " << operation << "\n" << std::flush;
    std::abort();
}

} // namespace talvo::cfgcg
