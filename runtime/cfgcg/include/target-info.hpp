// target-info.hpp -- the code generator's description of a target: every
// number of the target that the code generator needs apart from LLVM itself.
//
// The system has one target, x86_64, whose row is X86_64Info.  The frame
// offsets of the row are the code generator's side of the ML frame contract
// of the machine glue (runtime/include/ml-frame-offsets.h); target-info.cpp
// checks them against it at compile time, and checks heapSlopBytes against
// the gap the runtime keeps above the limit pointer (AllocSlopSzB).

#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "llvm/TargetParser/Triple.h"

#include "cm-registers.hpp"

namespace talvo::cfgcg {

/// One target.  The fields are set at static initialisation and never
/// change afterwards, except llvmReady.
struct TargetInfo {
    using LLVMInitFn = void (*)();

    std::string targetName;        ///< LLVM architecture name: "x86_64"
    std::string dataLayoutString;  ///< what the target machine makes for the triple; not read
    std::string stackPointerName;  ///< register named to llvm.read_register for frame addressing
    /// The register that holds the heap-limit pointer at every instruction of
    /// generated code, named to llvm.read_volatile_register wherever the
    /// limit is used.
    std::string limitRegName;
    int archKind;                  ///< llvm::Triple architecture number; not read
    int wordBytes;                 ///< not read: the context derives its word size from wordBits
    int wordBits;                  ///< 32 selects 32-bit words, anything else 64-bit ones
    /// Integer registers that the ML convention passes values in after the
    /// hardware registers, and its float registers: what a function type
    /// may hold (cfg-register-fit.cpp).
    int gpArgRegCount;
    int fpArgRegCount;
    int calleeSaveCount;           ///< ML callee-save registers; sizes the collector entry
    bool pcRelative;               ///< code addresses itself PC-relatively (no base pointer)
    /// Frame offset of each machine register, by CMRegId; 0 marks a
    /// hardware register.
    std::array<int, cmRegCount> memRegOffset;
    int gcEntryOffset;             ///< frame slot of the collector entry's address
    int overflowEntryOffset;       ///< frame slot of the raise-Overflow entry's address
    int heapSlopBytes;             ///< bytes allocated past a passed heap-limit test at most
    /// Set once the llvmInit functions have run; the "CodeGen" library runs
    /// them before it makes the first context of the row.
    mutable bool llvmReady;
    /// LLVM's registration of the target: information, code generator,
    /// machine-code layer, assembly parser, assembly printer.
    std::array<LLVMInitFn, 5> llvmInit;

    /// The names of all targets, in table order.
    static std::vector<std::string> targetNames();
    /// The row whose targetName is exactly name, or null.
    static const TargetInfo* infoForTarget(std::string_view name);
    /// The row of the machine the program runs on.
    static const TargetInfo* const native;

    /// The target triple: architecture targetName, vendor "unknown", system
    /// "linux", environment "gnu" (ELF objects).
    llvm::Triple getTriple() const;
};

extern const TargetInfo X86_64Info;

} // namespace talvo::cfgcg
