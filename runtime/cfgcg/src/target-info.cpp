// target-info.cpp -- the target rows and their look-up.

#include "target-info.hpp"

#include "llvm/Support/TargetSelect.h"

#include "heap.h"
#include "ml-frame-offsets.h"

namespace talvo::cfgcg {

namespace {

// The ML frame slots that generated code addresses from rsp.
constexpr int x86ExnPtrOffset = 8224;
constexpr int x86VarPtrOffset = 8232;
constexpr int x86GCEntryOffset = 8240;
constexpr int x86OverflowEntryOffset = 8248;
static_assert(x86ExnPtrOffset == FRAME_EXN_PTR, "exnPtr slot of the ML frame moved");
static_assert(x86VarPtrOffset == FRAME_VAR_PTR, "varPtr slot of the ML frame moved");
static_assert(x86GCEntryOffset == FRAME_CALL_GC, "callGC slot of the ML frame moved");
static_assert(x86OverflowEntryOffset == FRAME_RAISE_OVERFLOW,
              "raiseOverflow slot of the ML frame moved");
// Every slot lies above the spill area, which LLVM's frames use.
static_assert(x86ExnPtrOffset >= FRAME_SPILL_AREA + FRAME_SPILL_SZB);

// An allocation that passed a limit test may run this far past the limit,
// so it must stay inside the gap that the runtime keeps above the limit.
constexpr int x86HeapSlopBytes = 8192;
static_assert(x86HeapSlopBytes <= AllocSlopSzB, "heap slop passes the end of the allocation space");

static_assert(llvm::Triple::x86_64 == 38, "LLVM renumbered its architectures");

} // namespace

const TargetInfo X86_64Info = {
    .targetName = "x86_64",
    .dataLayoutString =
        "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128",
    .stackPointerName = "rsp",
    .limitRegName = "r14",
    .archKind = llvm::Triple::x86_64,
    .wordBytes = 8,
    .wordBits = 64,
    // CC_X86_64_KVT (llvm-patch/0001) takes 14 integer registers, of which
    // the first three carry the hardware registers, and XMM0 to XMM15.
    .gpArgRegCount = 11,
    .fpArgRegCount = 16,
    .calleeSaveCount = 3,
    .pcRelative = true,
    .memRegOffset = {0, 0, 0, x86ExnPtrOffset, x86VarPtrOffset},
    .gcEntryOffset = x86GCEntryOffset,
    .overflowEntryOffset = x86OverflowEntryOffset,
    .heapSlopBytes = x86HeapSlopBytes,
    .llvmReady = false,
    .llvmInit = {LLVMInitializeX86TargetInfo, LLVMInitializeX86Target, LLVMInitializeX86TargetMC,
                 LLVMInitializeX86AsmParser, LLVMInitializeX86AsmPrinter},
};

const TargetInfo* const TargetInfo::native = &X86_64Info;

namespace {

const TargetInfo* const allTargets[] = {&X86_64Info};

} // namespace

std::vector<std::string> TargetInfo::targetNames()
{
    std::vector<std::string> names;
    for (const TargetInfo* t : allTargets) {
        names.push_back(t->targetName);
    }
    return names;
}

const TargetInfo* TargetInfo::infoForTarget(std::string_view name)
{
    for (const TargetInfo* t : allTargets) {
        if (t->targetName == name) {
            return t;
        }
    }
    return nullptr;
}

llvm::Triple TargetInfo::getTriple() const
{
    return llvm::Triple(targetName, "unknown", "linux", "gnu");
}

} // namespace talvo::cfgcg
