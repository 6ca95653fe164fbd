// What the two literal interpreters share: the machine state, bounded reads
// of the program, and the objects they build.
//
// Invariants while a program runs:
//  - depth is the number of cells of stack, so a pop never goes past nil;
//  - every heap value the interpreter holds is in code, stack or saves,
//    which every collection it starts updates; nothing else survives one;
//  - the program is read only through LitTake, after the last collection,
//    and never beyond length.
#pragma once

#include <cstdint>

#include "heap.h"
#include "ml-base.h"

struct MLState;

struct LitMachine {
    MLState* msp;
    MLValue code;       // address of the program; a root, for a byte vector in the heap
    MLValue stack;      // ML list of the values built so far, newest first
    MLValue saves;      // array data of the save slots; unit when there are none
    uint64_t depth;     // cells of stack
    uint64_t length;    // bytes of the program
    const char* name;   // the interpreter, for messages
};

inline const uint8_t* LitCode(const LitMachine* m) { return reinterpret_cast<const uint8_t*>(m->code); }

// A collection of level 0 with the machine's three roots.
void LitCollect(LitMachine* m);

// The n bytes at *pos, advancing *pos past them; Die naming the
// instruction at instrPos when the program ends before they do.
const uint8_t* LitTake(const LitMachine* m, uint64_t* pos, uint64_t n, uint64_t instrPos);
// The big-endian number of nbytes (at most 8) bytes at p.
uint64_t ReadBigEndian(const uint8_t* p, int nbytes);
// As LitTake for n items of itemBytes bytes each; returns their offset.
uint64_t LitTakeItems(const LitMachine* m, uint64_t* pos, uint64_t n, uint64_t itemBytes, uint64_t instrPos);
// Die unless the stack holds at least n values.
void LitNeedValues(const LitMachine* m, uint64_t n, uint64_t instrPos);

void LitPush(LitMachine* m, MLValue v);
MLValue LitPop(LitMachine* m);

// Bytes that building an object of n data words takes from the allocation
// space, not counting its list cell: all of it for a small object, none for
// a large one, which goes to generation 1.
uint64_t LitObjSpace(uint64_t nWords);
// Data words of a string of n bytes: always room for a zero byte after them.
inline uint64_t StringWords(uint64_t n) { return (n + 8) / 8; }

// The data of a new object of n words (n > 0) with descriptor tag `tag`:
// at the allocation pointer when small, else in generation 1's arena
// `index`.  May collect when large; the machine's roots survive.
Word* LitNewObj(LitMachine* m, int index, uint32_t tag, uint64_t nWords);

// A new string of the n bytes at offset `at` of the program (n > 0).
MLValue LitNewString(LitMachine* m, uint64_t at, uint64_t n);
// A new raw object (TagRaw or TagRaw64) of the n big-endian words at `at`;
// n = 0 makes one zero word, since every object has a data word.
MLValue LitNewRaw(LitMachine* m, uint32_t tag, uint64_t at, uint64_t nWords);
// Pops n values (n > 0) into a new record; the top becomes the last field.
MLValue LitNewRecord(LitMachine* m, uint64_t n);
// Pops n values (n > 0) into a new polymorphic vector, as LitNewRecord.
MLValue LitNewVector(LitMachine* m, uint64_t n);
MLValue LitNewBoxedWord(LitMachine* m, uint64_t w);
MLValue LitNewBoxedReal(LitMachine* m, uint64_t bits);
