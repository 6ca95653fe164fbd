// codegen-error.cpp -- the code generator's fatal errors.

#include "codegen-error.hpp"

#include "llvm/IR/Type.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

namespace talvo::cfgcg {

void codegenFatal(const llvm::Twine& message)
{
    llvm::report_fatal_error(message, /*gen_crash_diag=*/false);
}

std::string typeName(const llvm::Type* type)
{
    std::string s;
    llvm::raw_string_ostream os(s);
    type->print(os);
    return os.str();
}

} // namespace talvo::cfgcg
