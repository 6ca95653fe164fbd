// Big objects: blocks of whole 1 KiB pages in big-object regions, which
// never move.  Code objects are the only kind.  A code object ends with its
// tag: the source name, zero bytes, and in the last byte the tag's length in
// words.
#pragma once

#include <cstdint>

#include "heap.h"

BigObjDesc* BO_AllocRegion(HeapDesc* heap, uint64_t szB);
BigObjDesc* BO_Alloc(HeapDesc* heap, int gen, uint64_t szB);
void BO_Free(HeapDesc* heap, BigObjDesc* desc);
BigObjDesc* BO_GetDesc(uint64_t addr);
const char* BO_AddrToCodeObjTag(uint64_t pc);
const char* BO_GetCodeObjTag(const BigObjDesc* desc);
