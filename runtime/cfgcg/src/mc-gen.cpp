// mc-gen.cpp -- the target machine and the optimisation pipeline.

#include "mc-gen.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "llvm/IR/Module.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Transforms/InstCombine/InstCombine.h"
#include "llvm/Transforms/Scalar/DCE.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/GVN.h"
#include "llvm/Transforms/Scalar/LowerExpectIntrinsic.h"
#include "llvm/Transforms/Scalar/Reassociate.h"
#include "llvm/Transforms/Scalar/SCCP.h"
#include "llvm/Transforms/Scalar/SimplifyCFG.h"

#include "target-info.hpp"

namespace talvo::cfgcg {

namespace {

// The last clean-up of the CFG.  No switch becomes a lookup table: a table
// of code addresses (the aliases that evalLabel makes) would hold absolute
// addresses, wrong once the code is copied into the ML heap, and LLVM turns
// only tables of global variables into relative ones.
llvm::SimplifyCFGOptions finalSimplifyCFGOptions()
{
    // Used for the last of the three SimplifyCFG runs only; the two earlier ones take LLVM's
    // defaults.
    return llvm::SimplifyCFGOptions()
        .bonusInstThreshold(1)
        .convertSwitchToLookupTable(false)
        .needCanonicalLoops(true)
        .setSimplifyCondBranch(true)
        .speculateBlocks(true)
        .forwardSwitchCondToPhi(false)
        .convertSwitchRangeToICmp(false)
        .hoistCommonInsts(false)
        .sinkCommonInsts(false);
}

// The order matters. Expect intrinsics become branch weights before the CFG is first simplified.
// Reassociation puts expressions into a common form, so that EarlyCSE and GVN find more equal
// ones. SCCP then exposes constants and dead branches, which DCE, SimplifyCFG and InstCombine
// clear away.
llvm::FunctionPassManager makeFunctionPipeline()
{
    llvm::FunctionPassManager fpm;
    fpm.addPass(llvm::LowerExpectIntrinsicPass());
    fpm.addPass(llvm::SimplifyCFGPass());
    fpm.addPass(llvm::InstCombinePass());
    fpm.addPass(llvm::ReassociatePass());
    fpm.addPass(llvm::EarlyCSEPass(/*UseMemorySSA=*/false));
    fpm.addPass(llvm::GVNPass());
    fpm.addPass(llvm::SCCPPass());
    fpm.addPass(llvm::DCEPass());
    fpm.addPass(llvm::SimplifyCFGPass());
    fpm.addPass(llvm::InstCombinePass());
    fpm.addPass(llvm::SimplifyCFGPass(finalSimplifyCFGOptions()));
    return fpm;
}

} // namespace

MCGen::MCGen(const TargetInfo* target) : target(target)
{
    const llvm::Triple triple = target->getTriple();
    std::string error;
    // The registry finds only targets that have been registered in this process, so this lookup
    // needs LLVM's target initialisation to have run before an MCGen is made.
    const llvm::Target* llvmTarget = llvm::TargetRegistry::lookupTarget(triple.str(), error);
    if (llvmTarget == nullptr) {
        std::cerr << "**** Fatal error: unable to find target for \"" << target->targetName
                  << "\"\n"
                  << "    [" << error << "]\n"
                  << std::flush;
        std::exit(1);
    }

    // PIC because the code is copied to another address after it is linked. The CPU "generic" with
    // no extra features keeps to the baseline instructions of the architecture.
    targetMachine.reset(llvmTarget->createTargetMachine(
        triple.str(), "generic", "", llvm::TargetOptions(), llvm::Reloc::PIC_, std::nullopt,
        llvm::CodeGenOptLevel::Less, /*JIT=*/false));
    if (!targetMachine) {
        std::cerr << "**** Fatal error: unable to create target machine\n" << std::flush;
        std::exit(1);
    }

    // Given the target machine, the pass builder registers analyses that know the target's costs
    // instead of generic ones.
    passBuilder = std::make_unique<llvm::PassBuilder>(targetMachine.get(),
                                                      llvm::PipelineTuningOptions(),
                                                      std::nullopt, nullptr);
    passBuilder->registerModuleAnalyses(moduleAnalysisManager);
    passBuilder->registerCGSCCAnalyses(cgsccAnalysisManager);
    passBuilder->registerFunctionAnalyses(functionAnalysisManager);
    passBuilder->registerLoopAnalyses(loopAnalysisManager);
    // The proxies let a pass at one level reach the analyses of another. The module-to-function
    // adaptor below needs them to get at the function analyses, so they must be in place before
    // optimize() runs.
    passBuilder->crossRegisterProxies(loopAnalysisManager, functionAnalysisManager,
                                      cgsccAnalysisManager, moduleAnalysisManager);

    // The pipeline is built once and run again for each module. Without eager invalidation,
    // function analyses stay cached after a function is done, until they are invalidated or
    // endModule clears them.
    modulePasses.addPass(llvm::createModuleToFunctionPassAdaptor(makeFunctionPipeline(),
                                                                 /*EagerlyInvalidate=*/false));
}

MCGen::~MCGen() = default;

void MCGen::beginModule(llvm::Module* module)
{
    // Both come from the target machine, so that the IR is laid out by the same rules as the code
    // generated from it.
    module->setTargetTriple(targetMachine->getTargetTriple().str());
    module->setDataLayout(targetMachine->createDataLayout());
}

void MCGen::endModule(llvm::Module* module)
{
    // The managers key their results by the address of the function or module. A later module
    // could be allocated at the same addresses and would then be given stale results, so this must
    // run before the module is deleted.
    for (llvm::Function& fn : *module) {
        functionAnalysisManager.clear(fn, fn.getName());
    }
    moduleAnalysisManager.clear(*module, module->getName());
}

void MCGen::optimize(llvm::Module* module)
{
    modulePasses.run(*module, moduleAnalysisManager);
}

} // namespace talvo::cfgcg
