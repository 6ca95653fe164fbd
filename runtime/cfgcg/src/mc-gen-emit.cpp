// mc-gen-emit.cpp -- machine code of a module: an object file in memory,
// loaded, or assembly or an object file for inspection.

#include "mc-gen.hpp"

#include <system_error>

#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "object-file.hpp"
#include "objfile-stream.hpp"

namespace talvo::cfgcg {

std::unique_ptr<ObjectFile> MCGen::emitMC(llvm::Module* module)
{
    ObjfileStream stream;
    llvm::legacy::PassManager passes;
    llvm::MCContext* mcContext = nullptr;
    // The call returns true when the target cannot emit object code.
    if (targetMachine->addPassesToEmitMC(passes, mcContext, stream, /*DisableVerify=*/true)) {
        llvm::report_fatal_error("unable to add pass to generate code");
    }
    passes.run(*module);
    // The stream is unbuffered, so its bytes are complete once the passes have run. ObjectFile
    // loads them within its constructor, which is why the stream can be a local.
    return std::make_unique<ObjectFile>(stream);
}

void MCGen::emitFile(llvm::Module* module, const std::string& fileName, llvm::CodeGenFileType type)
{
    std::error_code ec;
    llvm::raw_fd_ostream out(fileName, ec, llvm::sys::fs::OF_None);
    // A file that cannot be opened is reported and skipped; the process goes on, unlike a failure
    // in emitMC.
    if (ec) {
        llvm::errs() << "unable to open output file '" << fileName << "'\n";
        return;
    }
    llvm::legacy::PassManager passes;
    // True means that the target cannot produce this type of file; the file has been opened by
    // then.
    if (targetMachine->addPassesToEmitFile(passes, out, nullptr, type, /*DisableVerify=*/true)) {
        llvm::errs() << "unable to add pass to generate '" << fileName << "'\n";
        return;
    }
    passes.run(*module);
    out.flush();
}

} // namespace talvo::cfgcg
