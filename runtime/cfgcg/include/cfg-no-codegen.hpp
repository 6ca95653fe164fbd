// cfg-no-codegen.hpp -- for programs that read CFG units but generate no
// code (the tests of the CFG classes): the stand-ins of the code-generation
// operations call this.

#pragma once

namespace talvo::cfgcg {

/// "[cfg] no code generator in this program: <operation>", then abort.
[[noreturn]] void noCodeGenerator(const char* operation);

} // namespace talvo::cfgcg
