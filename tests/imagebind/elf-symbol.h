// Reading one data symbol back from an ELF64 object file or program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ElfSymbol {
    uint8_t binding;         // STB_*
    uint8_t type;            // STT_*
    std::string section;     // name of the defining section
    uint64_t sectionFlags;   // SHF_* of that section
    uint64_t sectionAlign;
    uint64_t value;          // offset in the section
    std::vector<uint8_t> bytes;  // the symbol's st_size bytes
};

// The symbol called name in the ELF64 file at path (an object file or a
// program with its symbol table), or nothing when there is none such.
std::optional<ElfSymbol> ReadElfSymbol(const std::string& path, const std::string& name);
