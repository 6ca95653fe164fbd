// codegen-test-support.cpp -- contexts and the module driver's steps for
// tests.

#include "codegen-test-support.hpp"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/raw_ostream.h"

#include "test-scratch.h"

namespace talvo::cgtest {

// The flag sits in the row itself, so contexts made one after another in a process share it: the
// first call runs the row's initialisers in their order, later ones skip the loop.
void initNativeTarget()
{
    const cfgcg::TargetInfo* t = cfgcg::TargetInfo::native;
    if (!t->llvmReady) {
        for (cfgcg::TargetInfo::LLVMInitFn init : t->llvmInit) {
            init();
        }
        t->llvmReady = true;
    }
}

ContextPtr makeContext(const cfgcg::TargetInfo* target)
{
    // The native row's initialisers run whichever row is passed, so a test's altered copy of a row
    // needs no LLVM set-up of its own.
    initNativeTarget();
    return ContextPtr(Context::create(target));
}

CFG::frag* frag(CFG::frag_kind kind, LambdaVar::lvar label, const std::vector<LambdaVar::lvar>& params)
{
    std::vector<CFG::param*> ps;
    for (LambdaVar::lvar p : params) {
        // A type node is made for each parameter, and repeated names are kept: {5, 5} gives two
        // parameters, both called 5.
        ps.push_back(cfgtest::makeParam(p, new CFG::PTRt()));
    }
    return fragWith(kind, label, std::move(ps));
}

CFG::frag* fragWith(CFG::frag_kind kind, LambdaVar::lvar label, std::vector<CFG::param*> params)
{
    // The GOTO only fills the place of a body. As it is not generated, no fragment labelled 0 has
    // to exist.
    return cfgtest::makeFrag(kind, label, std::move(params), new CFG::GOTO(0, {}));
}

llvm::Function* initCluster(Context& cx, CFG::cluster* cluster, bool isEntry)
{
    cluster->init(&cx, isEntry);
    return cluster->function;
}

void beginClusterCode(Context& cx, CFG::cluster* cluster)
{
    cx.beginCluster(cluster, cluster->function);
    // All fragments are initialised before code for the first one is begun, so a forward jump
    // finds its target's block and PHI nodes in place.
    for (CFG::frag* f : cluster->frags) {
        f->init(&cx);
    }
}

void beginFragCode(Context& cx, CFG::cluster* cluster, std::size_t i)
{
    // The index is the position in the cluster, not the label: a fragment labelled 2 that stands
    // second is reached with i = 1.
    CFG::frag* f = cluster->frags.at(i);
    cx.beginFrag();
    cx.builder.SetInsertPoint(f->body->block);
    if (i == 0) {
        cx.setupStdEntry(cluster->attrs, f);
    } else {
        cx.setupFragEntry(f, f->entryPhis);
    }
}

void gotoFrag(Context& cx, LambdaVar::lvar label, const std::vector<llvm::Value*>& args)
{
    // Taken while the builder still stands in the jumping block, because a PHI node has to name
    // the predecessor each value comes from.
    llvm::BasicBlock* from = cx.builder.GetInsertBlock();
    CFG::frag* target = cx.fragMap.at(label);
    std::vector<llvm::Value*> vals =
        cx.createArgs(CFG::frag_kind::INTERNAL_FRAGMENT, static_cast<int>(args.size()));
    // The order must match the entry PHIs: with three registers ahead, the first of args lands in
    // PHI 3. Too many values make at() throw; too few leave a PHI without an entry for this
    // predecessor, which the verifier rejects.
    vals.insert(vals.end(), args.begin(), args.end());
    for (std::size_t i = 0; i < vals.size(); ++i) {
        llvm::PHINode* phi = target->entryPhis.at(i);
        llvm::Value* v = vals[i];
        // LLVM wants incoming values of exactly the PHI's type. The cast is emitted into the
        // jumping block, hence before the branch that ends it.
        if (v->getType() != phi->getType()) {
            v = cx.castTy(v->getType(), phi->getType(), v);
        }
        phi->addIncoming(v, from);
    }
    cx.builder.CreateBr(target->body->block);
}

void tailCall(Context& cx, llvm::Value* callee, llvm::FunctionType* type,
              const std::vector<llvm::Value*>& args)
{
    llvm::CallInst* call = cx.builder.CreateCall(type, callee, args);
    call->setTailCallKind(llvm::CallInst::TCK_Tail);
    // The convention on the call has to equal the callee's; LLVM treats a mismatch as undefined
    // behaviour.
    call->setCallingConv(llvm::CallingConv::KVT);
    cx.builder.CreateRetVoid();
}

std::vector<llvm::Value*> stdArgs(Context& cx, CFG::frag_kind kind, const std::vector<llvm::Value*>& args)
{
    // The count tells createArgs how many values will follow, and does not add any to its result.
    std::vector<llvm::Value*> vals = cx.createArgs(kind, static_cast<int>(args.size()));
    vals.insert(vals.end(), args.begin(), args.end());
    return vals;
}

std::string moduleText(const Context& cx)
{
    std::string s;
    llvm::raw_string_ostream os(s);
    cx.module->print(os, nullptr);
    return os.str();
}

bool isRegisterRead(const llvm::Value* v, const std::string& reg)
{
    const auto* call = llvm::dyn_cast<llvm::CallInst>(v);
    // An indirect call, such as one through a loaded pointer, has no called function. The names
    // are matched by prefix because the overloaded intrinsics carry a type suffix such as ".i64".
    if (call == nullptr || call->getCalledFunction() == nullptr ||
        !(call->getCalledFunction()->getName().starts_with("llvm.read_register") ||
          call->getCalledFunction()->getName().starts_with("llvm.read_volatile_register"))) {
        return false;
    }
    // The register's name is not an ordinary operand: argument 0 wraps a metadata node whose first
    // operand is the string.
    const auto* md = llvm::cast<llvm::MetadataAsValue>(call->getArgOperand(0))->getMetadata();
    const auto* name = llvm::cast<llvm::MDString>(llvm::cast<llvm::MDNode>(md)->getOperand(0));
    return name->getString() == reg;
}

int countCalls(const llvm::BasicBlock& block, const std::string& name, const std::string& reg)
{
    int n = 0;
    for (const llvm::Instruction& inst : block) {
        const auto* call = llvm::dyn_cast<llvm::CallInst>(&inst);
        if (call == nullptr || call->getCalledFunction() == nullptr ||
            call->getCalledFunction()->getName() != name) {
            continue;
        }
        // Without reg, a match by full name is enough. With it, calls other than register reads
        // drop out, so the count for them is 0.
        if (reg.empty() || isRegisterRead(call, reg)) {
            ++n;
        }
    }
    return n;
}

int countCalls(const llvm::Function& fn, const std::string& name, const std::string& reg)
{
    int n = 0;
    for (const llvm::BasicBlock& b : fn) {
        n += countCalls(b, name, reg);
    }
    return n;
}

std::string scratchDir()
{
    return MakeScratchDir("codegen");
}

Outcome llcAssembly(const Context& cx)
{
    const std::string stem = scratchDir() + "/module";
    // dumpLL adds ".ll" to the stem itself, which is why the suffix appears only in the argument
    // to llc. The output name "-" sends the assembly to standard output.
    cx.dumpLL(stem);
    return RunProcess(TALVO_LLVM_BIN "/llc", {"llc", "-O1", "-relocation-model=pic", "-o", "-", stem + ".ll"});
}

} // namespace talvo::cgtest
