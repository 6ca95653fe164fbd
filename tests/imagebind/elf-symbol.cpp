// A deliberately small ELF64 reader for objects and programs: section headers, the symbol table and
// its string table, enough to find a defined symbol and copy its bytes.
#include "elf-symbol.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Subtracting off from the size, after checking that off is within it, keeps a huge offset from
// wrapping past the bound. The copy through memcpy allows an off that is not aligned for T. On
// failure out is left as it was.
template <typename T>
bool At(const std::vector<char>& file, uint64_t off, T& out)
{
    if (off > file.size() || file.size() - off < sizeof(T))
        return false;
    std::memcpy(&out, file.data() + off, sizeof(T));
    return true;
}

// The text ends at its NUL or at the end of the table, whichever comes first. An offset outside
// the table gives an empty string, which a caller cannot tell from an empty name.
std::string StrAt(const std::vector<char>& file, const Elf64_Shdr& strtab, uint32_t off)
{
    if (off >= strtab.sh_size || strtab.sh_offset + strtab.sh_size > file.size())
        return {};
    const char* s = file.data() + strtab.sh_offset + off;
    return std::string(s, strnlen(s, strtab.sh_size - off));
}

// One header that does not fit in the file discards them all, so an empty result means either no
// sections or a cut-off table.
std::vector<Elf64_Shdr> Sections(const std::vector<char>& file, const Elf64_Ehdr& eh)
{
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    for (size_t i = 0; i < sh.size(); ++i)
        if (!At(file, eh.e_shoff + i * sizeof(Elf64_Shdr), sh[i]))
            return {};
    return sh;
}

std::optional<ElfSymbol> Describe(const std::vector<char>& file, const std::vector<Elf64_Shdr>& sh,
                                  const Elf64_Shdr& shstr, const Elf64_Sym& sym)
{
    // An undefined symbol is only a reference and has no bytes here. Reserved indices such as
    // SHN_ABS normally lie past the last section, so the second test turns them away.
    if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= sh.size())
        return std::nullopt;
    const Elf64_Shdr& sec = sh[sym.st_shndx];
    ElfSymbol out{ELF64_ST_BIND(sym.st_info), ELF64_ST_TYPE(sym.st_info),
                  StrAt(file, shstr, sec.sh_name), sec.sh_flags, sec.sh_addralign,
                  sym.st_value, {}};
    // In an object file a symbol's value is its offset in the section, in a
    // program its address, and sections of an object file have address 0.
    uint64_t off = sym.st_value - sec.sh_addr;
    // With a section at 0x4000 of size 32, a symbol at 0x4008 has off 8 and may have up to 24
    // bytes. A value below the section's address would make off wrap, hence the first test.
    if (sym.st_value < sec.sh_addr || off + sym.st_size > sec.sh_size ||
        sec.sh_offset + sec.sh_size > file.size())
        return std::nullopt;
    out.value = off;
    const char* p = file.data() + sec.sh_offset + off;
    out.bytes.assign(p, p + sym.st_size);
    return out;
}

}  // namespace

std::optional<ElfSymbol> ReadElfSymbol(const std::string& path, const std::string& name)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr eh;
    // A file that cannot be opened reads as no bytes and ends here.
    if (!At(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    std::vector<Elf64_Shdr> sh = Sections(file, eh);
    if (sh.empty() || eh.e_shstrndx >= sh.size())
        return std::nullopt;
    for (const Elf64_Shdr& symtab : sh) {
        // A symbol table's sh_link is the index of its string table.
        if (symtab.sh_type != SHT_SYMTAB || symtab.sh_link >= sh.size())
            continue;
        for (uint64_t i = 0; i < symtab.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym sym;
            if (!At(file, symtab.sh_offset + i * sizeof(Elf64_Sym), sym))
                return std::nullopt;
            // The first entry with this name decides, even if Describe then returns nothing for
            // it.
            if (StrAt(file, sh[symtab.sh_link], sym.st_name) == name)
                return Describe(file, sh, sh[eh.e_shstrndx], sym);
        }
    }
    return std::nullopt;
}
