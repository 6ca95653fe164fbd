// position-independence.cpp -- the relocations an image may carry.

#include "position-independence.hpp"

#include <string>

#include "llvm/ADT/SmallString.h"
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/ObjectFile.h"

#include "codegen-error.hpp"

namespace talvo::cfgcg {

namespace {

using llvm::object::ELFSectionRef;
using llvm::object::ELFSymbolRef;
using llvm::object::RelocationRef;
using llvm::object::SectionRef;

std::string orUnnamed(llvm::Expected<llvm::StringRef> name)
{
    // An Expected that holds an error must have it taken before it is destroyed, or LLVM builds
    // that check errors abort. A name that cannot be read should not hide the message it was
    // wanted for.
    if (!name) {
        llvm::consumeError(name.takeError());
        return "<unnamed>";
    }
    return name->str();
}

std::string sectionName(const SectionRef& section)
{
    return orUnnamed(section.getName());
}

// The symbol as a message names it: a section symbol by its section.
std::string symbolName(const llvm::object::ObjectFile& obj, const RelocationRef& reloc)
{
    const llvm::object::symbol_iterator sym = reloc.getSymbol();
    if (sym == obj.symbol_end()) {
        return "no symbol";
    }
    // Section symbols usually carry no name of their own, so the section's name is given instead.
    if (ELFSymbolRef(*sym).getELFType() == llvm::ELF::STT_SECTION) {
        llvm::Expected<llvm::object::section_iterator> sec = sym->getSection();
        if (sec && *sec != obj.section_end()) {
            return "section '" + sectionName(**sec) + "'";
        }
        // Reached with an error or with the end iterator; in the second case takeError yields
        // success, and consuming that is harmless.
        llvm::consumeError(sec.takeError());
    }
    return "'" + orUnnamed(sym->getName()) + "'";
}

bool isPCRelative(uint64_t type)
{
    // These types store a distance from the place patched to the symbol. With the place at 100 and
    // the symbol at 160 the distance is 60, and it is still 60 after both move by 1000.
    return type == llvm::ELF::R_X86_64_PC32 || type == llvm::ELF::R_X86_64_PLT32 ||
           type == llvm::ELF::R_X86_64_PC64;
}

bool isDefinedHere(const llvm::object::ObjectFile& obj, const RelocationRef& reloc)
{
    const llvm::object::symbol_iterator sym = reloc.getSymbol();
    if (sym == obj.symbol_end()) {
        return false;
    }
    llvm::Expected<uint32_t> flags = sym->getFlags();
    // Flags that cannot be read count as undefined, so doubt leads to a refusal.
    if (!flags) {
        llvm::consumeError(flags.takeError());
        return false;
    }
    return (*flags & llvm::object::SymbolRef::SF_Undefined) == 0;
}

[[noreturn]] void refuse(const llvm::object::ObjectFile& obj, const RelocationRef& reloc,
                         const SectionRef& target, const char* why)
{
    llvm::SmallString<32> type;
    reloc.getTypeName(type);
    codegenFatal("relocation " + type.str().str() + " against " + symbolName(obj, reloc) + " in section '" +
                 sectionName(target) + "': " + why);
}

} // namespace

void checkPositionIndependent(const llvm::object::ObjectFile& obj)
{
    // Must come first: the ELF section and symbol wrappers used below need an ELF object, and the
    // numbers in isPCRelative mean those relocations on x86-64 only.
    if (!obj.isELF() || obj.getArch() != llvm::Triple::x86_64) {
        codegenFatal("emitted object is not ELF for x86_64");
    }
    for (const SectionRef& relocs : obj.sections()) {
        // In ELF, relocations sit in sections of their own that name the section they patch. For a
        // section that holds no relocations this gives the end iterator, and the loop moves on.
        llvm::Expected<llvm::object::section_iterator> target = relocs.getRelocatedSection();
        if (!target) {
            codegenFatal("emitted object: " + llvm::toString(target.takeError()));
        }
        // Only the sections that the linker loads end up in the image.
        if (*target == obj.section_end() || (ELFSectionRef(**target).getFlags() & llvm::ELF::SHF_ALLOC) == 0) {
            // Sections without SHF_ALLOC, such as debug information, may hold absolute relocations
            // without harm to the image.
            continue;
        }
        for (const RelocationRef& reloc : relocs.relocations()) {
            // Both conditions are needed. An absolute address goes stale when the image is copied,
            // and so does a distance to a symbol outside it, because only one end of that distance
            // moves.
            if (!isPCRelative(reloc.getType())) {
                refuse(obj, reloc, **target, "not PC-relative");
            }
            if (!isDefinedHere(obj, reloc)) {
                refuse(obj, reloc, **target, "the symbol is not defined in the object");
            }
        }
    }
}

} // namespace talvo::cfgcg
