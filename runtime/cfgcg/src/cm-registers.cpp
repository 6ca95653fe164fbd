// cm-registers.cpp -- the register model built from a target row.

#include "cm-registers.hpp"

#include "target-info.hpp"

namespace talvo::cfgcg {

// Sorts the machine registers by a target's frame offsets into hardware registers and frame
// residents, and holds the values they have during generation.
const std::array<std::string, cmRegCount> gRegNames = {"allocPtr", "limitPtr", "storePtr",
                                                       "exnPtr", "varPtr"};

CMRegInfo::CMRegInfo(CMRegId id, int argIndex, int frameOffset)
    : regId(id), argIndex(argIndex), frameOffset(frameOffset),
      regName(gRegNames[static_cast<int>(id)])
{
}

CMRegs::CMRegs(const TargetInfo* target)
    : useBasePointer(!target->pcRelative), hwRegCount(0), hwRegs{}
{
    for (int id = 0; id < cmRegCount; ++id) {
        const int off = target->memRegOffset[id];
        // Offset 0 means no frame slot; any other offset gives argument index -1.
        allRegs[id] = off == 0 ? std::make_unique<CMRegInfo>(CMRegId(id), id, 0)
                               : std::make_unique<CMRegInfo>(CMRegId(id), -1, off);
    }
    // Packed in id order, which setupStdEntry relies on when it counts arguments: with only id 2
    // in the frame, id 3 takes position 2.
    for (const auto& r : allRegs) {
        if (r->isHardware()) {
            hwRegs[hwRegCount++] = r.get();
        }
    }
}

CMRegState::CMRegState(const CMRegs&) : basePtrVal(nullptr), regVals{} {}

void CMRegState::copyFrom(const CMRegState& other)
{
    // basePtrVal is not copied, so a resumed arm keeps the one set at its fragment's entry.
    regVals = other.regVals;
}

} // namespace talvo::cfgcg
