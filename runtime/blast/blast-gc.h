// The blast collection: a copying collection of exactly the graph of one
// value, into fresh to-spaces of the generations that the graph reaches,
// so that BlastOut can write the copies out arena by arena; afterwards the
// collection is undone from its repair records, or, when those ran out,
// completed as a real collection of those generations.
//
// While it runs (BlastGC to BlastGC_FinishUp), for g <= maxCollectedGen:
//  - each flipped arena's from-space is its old to-space, whose copied
//    objects hold forward marks (descriptor 0x7e and the copy's address, or
//    for a pair the copy's address | 2 in its first word);
//  - the copies lie in [tospBase, nextw) of the same arena of the same
//    generation: nothing is promoted;
//  - while repairHeap is 1, every copied object has a repair record
//    {object, its first word before forwarding}: two words in the to-space
//    that received the copy, growing down from tospTop to repairList;
//  - savedTop holds each flipped arena's tospTop before the flip.
// A to-space is sized to hold every object of its from-space, so a
// completion never runs out of room; it overwrites the repair records.
#pragma once

#include "heap.h"

struct AddrTbl;
struct ExportTable;
struct MLState;
struct Writer;

// The blast collection copies from every generation: every page
// identifier of the heap is at most this, and AidUnmapped lies above.
constexpr AidT BlastMaxAid = MaxAidOf(MaxNumGens);

// An entry of the embedded-object table: made with kind EmbObjNew, set to
// EmbObjCode at once.
enum EmbObjKind : uint32_t { EmbObjNew = 2, EmbObjCode = 3 };
struct EmbObjEntry {
    uint32_t kind;
    uint64_t obj;           // the code object's address
    uint64_t blastAddr;
};

struct BlastGCState {
    ExportTable* ExportTbl;
    AddrTbl* EmbObjTbl;     // code object address -> EmbObjEntry
    int repairHeap;
    int finishGC;
    int maxCollectedGen;
    Word* savedTop[MaxNumGens][NumArenas];
};
extern BlastGCState BlastGCS;

// What BlastGC tells BlastOut; every field is filled, also on error.
struct BlastReport {
    int error;              // an unregistered C address was met
    int repairHeap;
    int maxCollectedGen;
    ExportTable* exportTbl;
    AddrTbl* embObjTbl;
};

void BlastGC(BlastReport* report, MLState* msp, MLValue* root, int gen);
void BlastGC_Flip(HeapDesc* heap, int g);
Word* BlastGC_ForwardObj(HeapDesc* heap, Word* obj, AidT id);
BigObjDesc* BlastGC_ForwardBigObj(HeapDesc* heap, Word* addr, AidT id);
// Forwards the word at p as the sweep does; false when it is a C address
// that is not registered (only while finishGC is 0).
bool BlastGC_ForwardWord(HeapDesc* heap, Word* p, AidT maxId);
// 1, or 0 when an unregistered C address was met.
int BlastGC_SweepToSpace(HeapDesc* heap, AidT maxId);

// The offset after the embedded objects placed from offset in arena
// `arena`; a code object among them ends the process.
uint64_t BlastGC_AssignLitAddrs(BlastReport* report, int arena, uint64_t offset);
void BlastGC_BlastLits(Writer* wr);

// Undoes (repairHeap) or completes the collection, then frees both tables.
void BlastGC_FinishUp(MLState* msp, BlastReport* report);
