// mem-manager.hpp -- the one private buffer into which the run-time linker
// loads an emitted object.
//
// The image is [code part][read-only part][read-write part] from a
// page-aligned base, each part a multiple of 8 bytes (of the largest
// section alignment when that is more), in the order and at the distances
// at which the linker relocated them.  Code addresses its data and other
// code PC-relatively, so the image runs wherever its bytes are copied as a
// whole.  The buffer starts zeroed: the linker reserves room that it never
// writes (stub space, a 64-byte IFunc resolver area, alignment padding),
// and those bytes go into code objects and heap images with the rest.

#pragma once

#include <cstdint>
#include <memory>

#include "llvm/ExecutionEngine/RTDyldMemoryManager.h"

namespace talvo::cfgcg {

class MemManager : public llvm::RTDyldMemoryManager {
public:
    /// One part of the image.  Sections are placed in it one after the
    /// other; used never passes reserved.
    struct Part {
        uint8_t* start;
        uintptr_t used;
        uintptr_t reserved;
    };

    MemManager() = default;
    MemManager(const MemManager&) = delete;
    MemManager& operator=(const MemManager&) = delete;
    ~MemManager() override;

    uint8_t* allocateCodeSection(uintptr_t size, unsigned alignment, unsigned sectionID,
                                 llvm::StringRef sectionName) override;
    /// In the read-only part when isReadOnly, else in the read-write part.
    uint8_t* allocateDataSection(uintptr_t size, unsigned alignment, unsigned sectionID,
                                 llvm::StringRef sectionName, bool isReadOnly) override;
    /// Makes the buffer for exactly what the linker will allocate; called
    /// once, before any section is allocated.
    void reserveAllocationSpace(uintptr_t codeSize, llvm::Align codeAlign, uintptr_t roDataSize,
                                llvm::Align roDataAlign, uintptr_t rwDataSize,
                                llvm::Align rwDataAlign) override;
    bool needsToReserveAllocationSpace() override { return true; }
    /// Generated code has no unwind tables; nothing is registered.
    void registerEHFrames(uint8_t*, uint64_t, size_t) override {}
    /// The buffer stays as it is: the image is only read, to be copied.
    bool finalizeMemory(std::string* = nullptr) override { return false; }

    /// The image's byte count: the three parts' reservations.
    uintptr_t size() const { return codePart.reserved + roPart.reserved + rwPart.reserved; }

    static constexpr uintptr_t pageSize = 4096;

    std::unique_ptr<uint8_t[]> sectionBuffer;
    uint8_t* base = nullptr;  ///< the first page boundary in the buffer
    Part codePart = {};
    Part roPart = {};
    Part rwPart = {};
};

} // namespace talvo::cfgcg
