// codegen-error.hpp -- how the code generator stops on a unit it cannot
// translate.
//
// A malformed unit is an input error, not a crash of the program: the
// message names the case and the process ends through LLVM's fatal-error
// report, without crash diagnostics.

#pragma once

#include <string>

#include "llvm/ADT/Twine.h"

namespace llvm {
class Type;
}

namespace talvo::cfgcg {

[[noreturn]] void codegenFatal(const llvm::Twine& message);

/// A type as LLVM prints it ("i64", "ptr"), for messages.
std::string typeName(const llvm::Type* type);

} // namespace talvo::cfgcg
