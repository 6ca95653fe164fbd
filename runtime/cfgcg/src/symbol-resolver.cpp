// symbol-resolver.cpp -- no symbols for the run-time linker.

#include "symbol-resolver.hpp"

#include <string>

#include "llvm/Support/Error.h"

namespace talvo::cfgcg {

// Answers each symbol lookup with an error that lists the names asked for, and claims
// responsibility for no symbols.
SymbolResolver::~SymbolResolver() = default;

void SymbolResolver::lookup(const LookupSet& symbols, OnResolvedFunction onResolved)
{
    std::string names;
    for (llvm::StringRef s : symbols) {
        // The separator is added only once names holds something, so a and b become "a, b".
        names += (names.empty() ? "" : ", ") + s.str();
    }
    onResolved(llvm::make_error<llvm::StringError>("symbols not defined in the object: " + names,
                                                   llvm::inconvertibleErrorCode()));
}

llvm::Expected<SymbolResolver::LookupSet> SymbolResolver::getResponsibilitySet(const LookupSet&)
{
    return LookupSet();
}

} // namespace talvo::cfgcg
