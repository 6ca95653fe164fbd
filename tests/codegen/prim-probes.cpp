// prim-probes.cpp -- single operators compiled into C-callable probes and
// loaded as a shared object.

#include "prim-probes.hpp"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "llvm/IR/Constants.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/CodeGen.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "run-process.h"

namespace talvo::cgtest {

using cfgcg::CMRegId;

Probes::Probes() : context(makeContext()), dir(scratchDir())
{
    context->beginModule("probes", 0);
}

Probes::~Probes()
{
    if (handle != nullptr) {
        dlclose(handle);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

// The overflow block calls the raise-Overflow entry of an ML frame; a
// probe has none, so the block only reports that it was reached.
void reportOverflowInstead(Context& cx, llvm::Value* overflowSlot)
{
    llvm::BasicBlock* block = cx.overflowBlock;
    while (!block->empty()) {
        llvm::Instruction& last = block->back();
        if (!last.getType()->isVoidTy()) {
            last.replaceAllUsesWith(llvm::PoisonValue::get(last.getType()));
        }
        last.eraseFromParent();
    }
    cx.builder.SetInsertPoint(block);
    cx.builder.CreateStore(cx.builder.getInt64(1), overflowSlot);
    cx.builder.CreateRetVoid();
}

} // namespace

void Probes::add(const std::string& name, const std::vector<llvm::Type*>& operandTypes, const Operator& op)
{
    Context& cx = *context;
    llvm::IRBuilder<>& b = cx.builder;
    auto* type = llvm::FunctionType::get(cx.voidType, {cx.ptrType, cx.ptrType, cx.ptrType}, false);
    llvm::Function* fn = llvm::Function::Create(type, llvm::GlobalValue::ExternalLinkage, name, cx.module);
    fn->addFnAttr(llvm::Attribute::NoUnwind);
    cx.beginCluster(nullptr, fn);
    cx.beginFrag();
    b.SetInsertPoint(llvm::BasicBlock::Create(cx, "", fn));

    llvm::Value* in = fn->getArg(0);
    llvm::Value* out = fn->getArg(1);
    auto slot = [&](llvm::Value* base, unsigned i) { return b.CreateConstInBoundsGEP1_32(cx.i64Type, base, i); };
    cx.regState[CMRegId::allocPtr] = fn->getArg(2);
    cx.regState[CMRegId::limitPtr] = llvm::ConstantPointerNull::get(cx.ptrType);
    cx.regState[CMRegId::storePtr] = llvm::ConstantPointerNull::get(cx.ptrType);

    std::vector<llvm::Value*> operands;
    for (unsigned i = 0; i < operandTypes.size(); ++i) {
        operands.push_back(b.CreateLoad(operandTypes[i], slot(in, i)));
    }
    llvm::Value* result = op(cx, operands);
    if (result != nullptr) {
        if (result->getType()->isIntegerTy(1)) {
            result = b.CreateZExt(result, cx.i64Type);
        }
        b.CreateStore(result, slot(out, 0));
    }
    b.CreateStore(cx.regState[CMRegId::allocPtr], slot(out, 2));
    b.CreateRetVoid();
    if (cx.overflowBlock != nullptr) {
        b.SetInsertPoint(&fn->getEntryBlock(), fn->getEntryBlock().begin());
        reportOverflowInstead(cx, slot(out, 1));
    }
}

void Probes::load()
{
    Context& cx = *context;
    if (cx.verify()) {
        throw std::runtime_error("broken probe module:\n" + moduleText(cx));
    }
    cx.optimize();

    const std::string object = dir + "/probes.o";
    const std::string shared = dir + "/probes.so";
    {
        std::error_code ec;
        llvm::raw_fd_ostream os(object, ec, llvm::sys::fs::OF_None);
        llvm::legacy::PassManager pm;
        if (ec || cx.mcGen->machine()->addPassesToEmitFile(pm, os, nullptr, llvm::CodeGenFileType::ObjectFile)) {
            throw std::runtime_error("cannot emit " + object);
        }
        pm.run(*cx.module);
    }
    // Generated code is copied into the heap and runs at any address: it
    // may refer to nothing outside itself, which the linker checks here.
    Outcome ld = RunProcess(TALVO_LINKER, {"ld", "-shared", "--no-undefined", "-o", shared, object});
    if (ld.status != 0) {
        throw std::runtime_error("ld failed: " + ld.err);
    }
    handle = dlopen(shared.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
}

Probes::Fn Probes::get(const std::string& name) const
{
    void* p = handle != nullptr ? dlsym(handle, name.c_str()) : nullptr;
    if (p == nullptr) {
        throw std::runtime_error("no probe " + name);
    }
    return reinterpret_cast<Fn>(p);
}

Probes::Result Probes::run(const std::string& name, const std::vector<uint64_t>& in, void* allocPtr) const
{
    uint64_t out[3] = {0, 0, 0};
    get(name)(in.data(), out, allocPtr);
    return {out[0], out[1] != 0, static_cast<uintptr_t>(out[2])};
}

uint64_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint64_t bitsOf(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

float floatOf(uint64_t bits)
{
    const uint32_t u = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double doubleOf(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace talvo::cgtest
