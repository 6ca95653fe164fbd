// context-emit.cpp -- the current module's machine code: loaded into
// memory for the ML heap, or written out for inspection.

#include "context.hpp"

#include <string>

#include "llvm/ADT/StringRef.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

std::unique_ptr<ObjectFile> Context::compile() const
{
    std::string messages;
    llvm::raw_string_ostream os(messages);
    if (llvm::verifyModule(*module, &os)) {
        os.flush();
        codegenFatal("module '" + module->getName() + "' is broken: " + llvm::StringRef(messages).split('\n').first);
    }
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
