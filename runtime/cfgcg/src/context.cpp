// context.cpp -- making a context, and the lifecycle of its modules,
// clusters and fragments.

#include "context.hpp"

#include <string>
#include <system_error>

#include "llvm/ADT/StringRef.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

namespace {

// The intrinsics that the translation of primitives declares, by cache
// position; the integer ones of 32 and 64 bits whatever the word size.
// Fused multiply-add is llvm.fmuladd, not llvm.fma: on CPU "generic" the
// latter becomes a call of the C library's fma, and generated code may
// refer to no external symbol.
struct IntrinsicRow {
    llvm::Intrinsic::ID id;
    int bits;  // 32 or 64: i32/float or i64/double
    // Picks the column of types: with bits 64 it selects double rather than i64, with bits 32
    // float rather than i32.
    bool isFloat;
};

// The order of rows is a contract: the constructor copies row i into intrinsicCache[i], and
// intrinsic() looks entries up by IntrinsicIndex, so a row moved without its enumerator gives a
// wrong declaration. The array bound rejects an extra row but not a lacking one, which would be
// zero-filled at the end.
constexpr IntrinsicRow intrinsicRows[Context::IntrinsicCount] = {
    {llvm::Intrinsic::sadd_with_overflow, 32, false},
    {llvm::Intrinsic::ssub_with_overflow, 32, false},
    {llvm::Intrinsic::smul_with_overflow, 32, false},
    {llvm::Intrinsic::sadd_with_overflow, 64, false},
    {llvm::Intrinsic::ssub_with_overflow, 64, false},
    {llvm::Intrinsic::smul_with_overflow, 64, false},
    {llvm::Intrinsic::ctlz, 32, false},
    {llvm::Intrinsic::ctpop, 32, false},
    {llvm::Intrinsic::cttz, 32, false},
    {llvm::Intrinsic::ctlz, 64, false},
    {llvm::Intrinsic::ctpop, 64, false},
    {llvm::Intrinsic::cttz, 64, false},
    {llvm::Intrinsic::fshl, 32, false},
    {llvm::Intrinsic::fshr, 32, false},
    {llvm::Intrinsic::fshl, 64, false},
    {llvm::Intrinsic::fshr, 64, false},
    {llvm::Intrinsic::fmuladd, 32, true},
    {llvm::Intrinsic::fabs, 32, true},
    {llvm::Intrinsic::sqrt, 32, true},
    {llvm::Intrinsic::copysign, 32, true},
    {llvm::Intrinsic::fmuladd, 64, true},
    {llvm::Intrinsic::fabs, 64, true},
    {llvm::Intrinsic::sqrt, 64, true},
    {llvm::Intrinsic::copysign, 64, true},
};

} // namespace

// ---- creation ----

Context* Context::create(const TargetInfo* target)
{
    // Allocated with a bare new and recorded nowhere here, so the caller takes ownership.
    return new Context(target);
}

Context* Context::create(std::string_view targetName)
{
    // A name that infoForTarget does not know gives a null context rather than a stop, so the
    // caller must test the result.
    const TargetInfo* target = TargetInfo::infoForTarget(targetName);
    return target != nullptr ? create(target) : nullptr;
}

// regState is built from regInfo, so regInfo has to be constructed first. The module and the
// pointers into it start null and are set by beginModule and beginCluster.
Context::Context(const TargetInfo* target)
    : target(target), builder(*this), module(nullptr), curFn(nullptr), curCluster(nullptr),
      overflowBlock(nullptr), regInfo(target), regState(regInfo), readRegisterFn(nullptr),
      readVolatileRegisterFn(nullptr),
      stackPointerMD(nullptr), limitRegMD(nullptr)
{
    clusterMap.max_load_factor(1.0);
    fragMap.max_load_factor(1.0);
    varMap.max_load_factor(1.0);

    mcGen = std::make_unique<MCGen>(target);

    i8Type = llvm::Type::getInt8Ty(*this);
    i16Type = llvm::Type::getInt16Ty(*this);
    i32Type = llvm::Type::getInt32Ty(*this);
    i64Type = llvm::Type::getInt64Ty(*this);
    floatTypes = {llvm::Type::getFloatTy(*this), llvm::Type::getDoubleTy(*this)};
    if (target->wordBits == 32) {
        wordIntType = i32Type;
        wordBytes = 4;
    } else {
        wordIntType = i64Type;
        wordBytes = 8;
    }
    ptrType = llvm::PointerType::get(*this, 0);
    mlValueType = ptrType;
    voidType = llvm::Type::getVoidTy(*this);

    // The collector entry takes the hardware registers and the roots and
    // gives them all back, possibly moved.
    std::vector<llvm::Type*> gcTys(regInfo.hwRegCount, ptrType);
    // One pointer per hardware register comes first, then calleeSaveCount + 4 ML values. With 2
    // hardware registers and 3 callee saves that is 2 + 7 = 9 entries. The same list serves as
    // parameters and as result fields, so field i of the result is the new value of argument i.
    gcTys.insert(gcTys.end(), target->calleeSaveCount + 4, mlValueType);
    llvm::StructType* gcRetTy = llvm::StructType::create(*this, gcTys, "gc_ret_ty", /*isPacked=*/false);
    gcFnType = llvm::FunctionType::get(gcRetTy, gcTys, false);
    overflowFnType = llvm::FunctionType::get(
        voidType, std::vector<llvm::Type*>(regInfo.hwRegCount, ptrType), false);

    // Only the id and the overloaded type are fixed here, since no module exists yet to declare
    // in. The row {fabs, 64, true} takes floatTypes[1], which is double; {ctlz, 32, false} takes
    // i32Type. The declaration stays null until intrinsic() first asks for it.
    for (int i = 0; i < IntrinsicCount; ++i) {
        const IntrinsicRow& row = intrinsicRows[i];
        llvm::Type* type = row.isFloat ? floatTypes[row.bits == 64 ? 1 : 0]
                                       : (row.bits == 64 ? i64Type : i32Type);
        intrinsicCache[i] = {nullptr, row.id, type};
    }
}

// The MCGen and its cached analyses go before the LLVM context (the base)
// deletes the modules they refer to.
Context::~Context() = default;

// ---- lifecycle ----

void Context::beginModule(std::string_view name, int expectedClusters)
{
    module = new llvm::Module(llvm::StringRef(name.data(), name.size()), *this);
    // Sets the triple and data layout while the module is still empty, so that everything built in
    // it later sees the target's sizes and alignments.
    mcGen->beginModule(module);
    clusterMap.clear();
    clusterMap.reserve(expectedClusters > 0 ? expectedClusters : 0);
    // Cached declarations are functions inside one module. Kept across modules they would point
    // into a deleted one, so each is dropped and made again on demand; the register functions and
    // metadata below are reset with them.
    for (IntrinsicEntry& e : intrinsicCache) {
        e.decl = nullptr;
    }
    readRegisterFn = nullptr;
    readVolatileRegisterFn = nullptr;
    stackPointerMD = nullptr;
    limitRegMD = nullptr;
}

void Context::optimize()
{
    // The passes assume well-formed IR and may crash or miscompile on anything else, so a broken
    // module stops here first.
    checkModule();
    mcGen->optimize(module);
}

void Context::checkModule() const
{
    std::string messages;
    llvm::raw_string_ostream os(messages);
    // verifyModule returns true when the module is broken. Of the messages it collects only the
    // first line goes into the fatal error.
    if (llvm::verifyModule(*module, &os)) {
        os.flush();
        codegenFatal("module '" + module->getName() + "' is broken: " +
                     llvm::StringRef(messages).split('\n').first);
    }
}

void Context::endModule()
{
    // The analyses must be cleared while the module still exists, because MCGen walks its
    // functions to find them; the delete has to come after.
    mcGen->endModule(module);
    delete module;
    module = nullptr;
    // The current function and the overflow block died with the module, so their pointers are
    // dropped too.
    curFn = nullptr;
    overflowBlock = nullptr;
    overflowPhis.clear();
}

void Context::beginCluster(CFG::cluster* cluster, llvm::Function* fn)
{
    // The overflow block and its phis belong to a single function. Carried into the next cluster,
    // they would make branches cross from one function to another.
    overflowBlock = nullptr;
    overflowPhis.clear();
    fragMap.clear();
    curFn = fn;
    curCluster = cluster;
}

void Context::beginFrag()
{
    // varLog lists the names of varMap in the order they were bound, so the two are emptied
    // together; unbindTo relies on their agreement.
    varMap.clear();
    varLog.clear();
}

// ---- variable bindings ----

bool Context::bindVar(LambdaVar::lvar name, llvm::Value* v)
{
    // try_emplace leaves an existing binding as it was. A name already bound gives false and is
    // not logged again, so a name stands in the log at most once.
    if (!varMap.try_emplace(name, v).second) {
        return false;
    }
    varLog.push_back(name);
    return true;
}

// The mark is a size that varLog had earlier. With x, y, z logged and a mark of 1, z and then y
// are unbound and x stays; a mark at or above the present size changes nothing.
void Context::unbindTo(std::size_t mark)
{
    while (varLog.size() > mark) {
        varMap.erase(varLog.back());
        varLog.pop_back();
    }
}

// ---- output for inspection ----

void Context::dumpLL(const std::string& stem) const
{
    std::error_code ec;
    llvm::raw_fd_ostream os(stem + ".ll", ec, llvm::sys::fs::OF_Text);
    module->print(os, nullptr);
}

void Context::dump() const
{
    module->print(llvm::dbgs(), nullptr, /*ShouldPreserveUseListOrder=*/false, /*IsForDebug=*/true);
}

// Unlike checkModule, this prints the messages to the debug stream and carries on. The result is
// LLVM's own: true means that the module is broken.
bool Context::verify() const
{
    return llvm::verifyModule(*module, &llvm::dbgs());
}

} // namespace talvo::cfgcg
