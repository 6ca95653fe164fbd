// Helpers of the blast tests: the C symbols a blast may name, the bytes of
// a blast and their sections, and a snapshot of the generations to tell
// that a blast left them as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte-fields.h"
#include "image-format.h"
#include "ml-base.h"

struct MLState;

// The runtime's names, and TestCObject under "blast-test.cobj".
void EnsureCSymbols();
extern Word TestCObject[2];
inline MLValue TestCObjectValue() { return PtrToML(&TestCObject[1]); }

std::vector<uint8_t> BlastBytes(MLValue vec);
// BlastIn over a copy of exactly the blast's bytes (so that ASan sees any
// read past them); error receives the flag.
MLValue BlastInCopy(MLState* msp, const std::vector<uint8_t>& bytes, int* error);

// Offsets of a boxed blast's sections.
struct BlastView {
    uint32_t kind;
    uint32_t numArenas;
    uint64_t root;
    uint32_t numExterns;
    uint32_t namesSzB;
    std::vector<std::string> names;
    size_t infoOff;             // first ArenaInfo
    std::vector<ArenaInfo> infos;
    size_t dataOff[4];          // by arena index; 0 when absent
    uint64_t sizeB[4];
};
BlastView ViewBlast(const std::vector<uint8_t>& b);

// A gtest parameter name from a case's name: letters and digits, '_' else.
std::string CaseName(const char* name);

// The generations' arenas (descriptor fields and bytes in use) and the
// registers; the allocation space is left out.
struct HeapSnapshot {
    std::vector<uint64_t> fields;
    std::vector<std::vector<uint8_t>> bytes;
    explicit HeapSnapshot(MLState* msp);
    bool operator==(const HeapSnapshot&) const = default;
};
