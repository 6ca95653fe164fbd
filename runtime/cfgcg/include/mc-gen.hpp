// mc-gen.hpp -- the target machine and optimisation pipeline of a context,
// and the emission of its modules as machine code.
//
// One MCGen per context, made by the context's constructor.  Its analysis
// managers and pipeline serve every module of the context in turn; their
// cached results live on from module to module.

#pragma once

#include <memory>
#include <string>

#include "llvm/IR/PassManager.h"
#include "llvm/Analysis/CGSCCPassManager.h"
#include "llvm/Analysis/LoopAnalysisManager.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Support/CodeGen.h"
#include "llvm/Target/TargetMachine.h"

namespace llvm {
class Module;
}

namespace talvo::cfgcg {

struct TargetInfo;
class ObjectFile;

class MCGen {
public:
    /// Looks the target up and makes its target machine and the pipeline;
    /// a failure prints its message and ends the process.
    explicit MCGen(const TargetInfo* target);
    MCGen(const MCGen&) = delete;
    MCGen& operator=(const MCGen&) = delete;
    ~MCGen();

    /// Gives the module the target machine's triple and data layout.
    void beginModule(llvm::Module* module);
    /// Forgets every analysis result cached for the module and its
    /// functions, which are about to be deleted.
    void endModule(llvm::Module* module);
    /// Runs the pipeline on the module.
    void optimize(llvm::Module* module);
    /// The module's machine code as an object file, loaded into memory.
    /// The module must be well-formed: nothing verifies it here.
    std::unique_ptr<ObjectFile> emitMC(llvm::Module* module);
    /// The module's code as assembly or an object file in the named file
    /// ("-": the standard output).  A failure is reported on LLVM's error
    /// stream and writes nothing.
    void emitFile(llvm::Module* module, const std::string& fileName, llvm::CodeGenFileType type);

    llvm::TargetMachine* machine() const { return targetMachine.get(); }

    const TargetInfo* target;
    std::unique_ptr<llvm::TargetMachine> targetMachine;
    // Declared inner to outer, so that each manager outlives the managers
    // whose cached proxies clear it when they are destroyed.
    llvm::LoopAnalysisManager loopAnalysisManager;
    llvm::FunctionAnalysisManager functionAnalysisManager;
    llvm::CGSCCAnalysisManager cgsccAnalysisManager;
    llvm::ModuleAnalysisManager moduleAnalysisManager;
    llvm::ModulePassManager modulePasses;
    std::unique_ptr<llvm::PassBuilder> passBuilder;
};

} // namespace talvo::cfgcg
