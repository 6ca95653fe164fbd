/*
 * Supports tests that blast a value, inspect or alter the bytes, and read them back. BlastBytes
 * lifts a blast out of the heap into a vector, which ViewBlast can split into sections and
 * BlastInCopy can read back in. HeapSnapshot records state by value, so one taken before an
 * operation can be compared with one taken after.
 */
#include "blast-test-util.h"

#include <cctype>
#include <cstring>

#include "blast.h"
#include "c-globals.h"
#include "heap.h"
#include "ml-globals.h"
#include "ml-state.h"

// The descriptor comes first, so the ML value is the address of element 1.
Word TestCObject[2] = {MakeDesc(1, TagRecord), INT_CtoML(7)};

void EnsureCSymbols()
{
    // Registers the names once per process, however many tests call this.
    static bool done = false;
    if (done) return;
    RecordGlobals();
    RecordCSymbol("blast-test.cobj", TestCObjectValue());
    done = true;
}

std::string CaseName(const char* name)
{
    std::string n = name;
    // The cast matters because isalnum is undefined for negative char values. Distinct names can
    // collide: "a-b" and "a b" both give "a_b".
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::vector<uint8_t> BlastBytes(MLValue vec)
{
    const uint8_t* p = PtrOf<uint8_t>(SeqData(vec));
    return std::vector<uint8_t>(p, p + SeqLen(vec));
}

MLValue BlastInCopy(MLState* msp, const std::vector<uint8_t>& bytes, int* error)
{
    std::vector<uint8_t> copy(bytes);
    return BlastIn(msp, copy.data(), copy.size(), error);
}

BlastView ViewBlast(const std::vector<uint8_t>& b)
{
    BlastView v = {};
    v.kind = Get<uint32_t>(b, 8);
    v.numArenas = Get<uint32_t>(b, 36);
    v.root = Get<uint64_t>(b, 52);
    // An unboxed blast leaves the later members zero or empty.
    if (v.kind != KindBlastBoxed) return v;
    v.numExterns = Get<uint32_t>(b, 60);
    v.namesSzB = Get<uint32_t>(b, 64);
    for (size_t at = 68, i = 0; i < v.numExterns; i++) {
        std::string name(reinterpret_cast<const char*>(b.data() + at));
        at += name.size() + 1;
        v.names.push_back(name);
    }
    // With namesSzB 16 and two arenas, the infos start at 84 and the data at 164.
    v.infoOff = 68 + v.namesSzB;
    size_t data = v.infoOff + 40 * v.numArenas;
    for (uint32_t i = 0; i < v.numArenas; i++) v.infos.push_back(Get<ArenaInfo>(b, v.infoOff + 40 * i));
    // Data sections are laid out by arena index, whatever the order of the infos.
    for (int k = 0; k < 4; k++)
        for (const ArenaInfo& a : v.infos)
            if (a.arena == uint32_t(k)) {
                v.dataOff[k] = data;
                v.sizeB[k] = a.sizeB;
                data += a.sizeB;
            }
    return v;
}

HeapSnapshot::HeapSnapshot(MLState* msp)
{
    HeapDesc* heap = msp->heap;
    for (int g = 1; g <= heap->numGens; g++)
        for (int k = 0; k < NumArenas; k++) {
            ArenaDesc* a = GenOf(heap, g)->arena[k];
            for (Word* w : {a->tospBase, a->nextw, a->tospTop, a->oldTop}) fields.push_back(PtrToML(w));
            fields.push_back(a->tospSizeB);
            if (!ArenaHasTosp(a)) continue;
            // A pair to-space's two leading words of 1 lie below tospBase.
            Word* lo = k == PairIndex ? a->tospBase - 2 : a->tospBase;
            bytes.emplace_back(reinterpret_cast<const uint8_t*>(lo), reinterpret_cast<const uint8_t*>(a->nextw));
        }
    MLValue regs[] = {msp->argReg, msp->contReg, msp->closureReg, msp->linkReg, msp->pc, msp->exnPtr,
                      msp->varPtr, msp->calleeSave[0], msp->calleeSave[1], msp->calleeSave[2]};
    // Registers are compared as raw words, so a moved object shows as a difference.
    fields.insert(fields.end(), std::begin(regs), std::end(regs));
}
