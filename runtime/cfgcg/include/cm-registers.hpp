// cm-registers.hpp -- the ML machine registers as the code generator sees
// them.
//
// Five registers, CMRegId.  A target keeps some in hardware registers
// (memRegOffset 0): generated code passes them from function to function as
// the leading arguments of calling convention 21, in CMRegs::hwRegs order,
// and the collector entry returns them in the same order.  The others live
// in slots of the ML frame.  On x86_64 allocPtr, limitPtr and storePtr are
// in rdi, r14 and r15; exnPtr and varPtr in the frame.
//
// CMRegState holds the LLVM value of each hardware register at the current
// point of generation; a frame resident's value is always in its slot.

#pragma once

#include <array>
#include <memory>
#include <string>

namespace llvm {
class Value;
}

namespace talvo::cfgcg {

struct TargetInfo;

enum class CMRegId : int {
    allocPtr = 0,  ///< allocation pointer
    limitPtr = 1,  ///< heap limit
    storePtr = 2,  ///< store list
    exnPtr = 3,    ///< current exception handler
    varPtr = 4,    ///< the ML var register
};

inline constexpr int cmRegCount = 5;

/// The names of the registers, by CMRegId; they name the loads of frame
/// residents.
extern const std::array<std::string, cmRegCount> gRegNames;

/// One machine register of a target.
struct CMRegInfo {
    CMRegInfo(CMRegId id, int argIndex, int frameOffset);

    bool isHardware() const { return argIndex >= 0; }

    CMRegId regId;
    int argIndex;     ///< the register's id for a hardware register, -1 in the frame
    int frameOffset;  ///< frame offset of a frame resident, 0 for a hardware register
    std::string regName;
};

/// The register model of a target.
class CMRegs {
public:
    explicit CMRegs(const TargetInfo* target);
    CMRegs(const CMRegs&) = delete;
    CMRegs& operator=(const CMRegs&) = delete;

    const CMRegInfo* reg(CMRegId id) const { return allRegs[static_cast<int>(id)].get(); }

    bool useBasePointer;  ///< the target cannot address its code PC-relatively
    int hwRegCount;
    std::array<std::unique_ptr<CMRegInfo>, cmRegCount> allRegs;  ///< by CMRegId
    /// The first hwRegCount entries: the hardware registers in increasing id
    /// order; the rest are null.
    std::array<const CMRegInfo*, cmRegCount> hwRegs;
};

/// The machine-register values at one point of code generation.  The values
/// belong to the LLVM module.
class CMRegState {
public:
    explicit CMRegState(const CMRegs& regs);

    llvm::Value*& operator[](CMRegId id) { return regVals[static_cast<int>(id)]; }
    llvm::Value* operator[](CMRegId id) const { return regVals[static_cast<int>(id)]; }

    /// Takes the register values of other; the base pointer, which does not
    /// change inside a cluster, stays.
    void copyFrom(const CMRegState& other);

    llvm::Value* basePtrVal;  ///< the cluster's base pointer, or null
    std::array<llvm::Value*, cmRegCount> regVals;  ///< null for a frame resident
};

} // namespace talvo::cfgcg
