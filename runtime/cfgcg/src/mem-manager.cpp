// mem-manager.cpp -- the loader's buffer and the placing of sections in it.

#include "mem-manager.hpp"

#include <algorithm>

#include "llvm/Support/MathExtras.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

namespace {

// The section starts at the part's bytes used, rounded up to its alignment
// (0 means none); the part's bytes used grow to its end, rounded the same.
// The linker reserved the sum of its sections' sizes, each rounded up to
// the largest alignment of the part, so a section that does not fit is a
// fault of the reservation, not of the object.
uint8_t* allocateIn(MemManager::Part& part, const char* partName, uintptr_t size,
                    unsigned alignment, llvm::StringRef sectionName)
{
    const uintptr_t a = std::max(alignment, 1u);
    const uintptr_t offset = llvm::alignTo(part.used, a);
    if (offset > part.reserved || size > part.reserved - offset) {
        codegenFatal("section '" + sectionName + "' of " + llvm::Twine(size) + " bytes at offset " +
                     llvm::Twine(offset) + " passes the " + llvm::Twine(part.reserved) +
                     " bytes reserved for " + partName);
    }
    part.used = llvm::alignTo(offset + size, a);
    return part.start + offset;
}

} // namespace

MemManager::~MemManager() = default;

void MemManager::reserveAllocationSpace(uintptr_t codeSize, llvm::Align codeAlign,
                                        uintptr_t roDataSize, llvm::Align roDataAlign,
                                        uintptr_t rwDataSize, llvm::Align rwDataAlign)
{
    const uint64_t a = std::max({codeAlign.value(), roDataAlign.value(), rwDataAlign.value(), uint64_t(8)});
    const uintptr_t code = llvm::alignTo(codeSize, a);
    const uintptr_t ro = llvm::alignTo(roDataSize, a);
    const uintptr_t rw = llvm::alignTo(rwDataSize, a);

    // Value-initialised: bytes that no section fills are zero.
    sectionBuffer = std::make_unique<uint8_t[]>(code + ro + rw + pageSize - 1);
    base = reinterpret_cast<uint8_t*>(llvm::alignTo(reinterpret_cast<uintptr_t>(sectionBuffer.get()), pageSize));
    codePart = {base, 0, code};
    roPart = {base + code, 0, ro};
    rwPart = {base + code + ro, 0, rw};
}

uint8_t* MemManager::allocateCodeSection(uintptr_t size, unsigned alignment, unsigned,
                                         llvm::StringRef sectionName)
{
    return allocateIn(codePart, "code", size, alignment, sectionName);
}

uint8_t* MemManager::allocateDataSection(uintptr_t size, unsigned alignment, unsigned,
                                         llvm::StringRef sectionName, bool isReadOnly)
{
    return isReadOnly ? allocateIn(roPart, "read-only data", size, alignment, sectionName)
                      : allocateIn(rwPart, "read-write data", size, alignment, sectionName);
}

} // namespace talvo::cfgcg
