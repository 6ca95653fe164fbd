// context-emit.cpp -- the current module's machine code: loaded into
// memory for the ML heap, or written out for inspection.

#include "context.hpp"

#include <string>

#include "llvm/IR/Module.h"

namespace talvo::cfgcg {

std::unique_ptr<ObjectFile> Context::compile() const
{
    checkModule();
    return mcGen->emitMC(module);
}

void Context::dumpAsm() const
{
    mcGen->emitFile(module, "-", llvm::CodeGenFileType::AssemblyFile);
}

void Context::dumpAsm(const std::string& stem) const
{
    mcGen->emitFile(module, stem + ".s", llvm::CodeGenFileType::AssemblyFile);
}

void Context::dumpObj(const std::string& stem) const
{
    mcGen->emitFile(module, stem + ".o", llvm::CodeGenFileType::ObjectFile);
}

} // namespace talvo::cfgcg
