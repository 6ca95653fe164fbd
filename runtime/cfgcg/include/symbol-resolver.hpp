// symbol-resolver.hpp -- the run-time linker's source of symbols outside
// the object: there are none.
//
// Generated code refers to no symbol outside its own object (the loader
// refuses such an object before linking it); should the linker still ask,
// every look-up is answered at once with an error naming the symbols, so
// that loading ends with the linker's error instead of waiting for an
// answer.

#pragma once

#include "llvm/ExecutionEngine/JITSymbol.h"

namespace talvo::cfgcg {

class SymbolResolver : public llvm::JITSymbolResolver {
public:
    ~SymbolResolver() override;
    /// Calls onResolved with an error that names the symbols.
    void lookup(const LookupSet& symbols, OnResolvedFunction onResolved) override;
    /// The empty set: the loader defines no weak or common symbol.
    llvm::Expected<LookupSet> getResponsibilitySet(const LookupSet& symbols) override;
};

} // namespace talvo::cfgcg
