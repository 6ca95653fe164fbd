// Chained hash table from addresses to objects, for one blast: the code
// objects it meets.  It never grows; chains get longer.
#pragma once

#include "ml-base.h"

struct AddrTblItem {
    Word addr;
    void* obj;
    AddrTblItem* next;
};

struct AddrTbl {
    int ignoreBits;     // low address bits left out of the hash
    int size;           // bucket count, a power of two, at least 16
    int numItems;
    Word mask;          // size - 1
    AddrTblItem** buckets;
};

AddrTbl* MakeAddrTbl(int ignoreBits, int size);
// One address maps to one object; a second, different object is fatal.
void AddrTblInsert(AddrTbl* tbl, Word addr, void* obj);
void* AddrTblLookup(AddrTbl* tbl, Word addr);
// f for every item, bucket by bucket, each chain from its newest item.
void AddrTblApply(AddrTbl* tbl, void* clientData, void (*f)(Word addr, void* clientData, void* obj));
// Also frees (with free) every object when freeObjs.
void FreeAddrTbl(AddrTbl* tbl, bool freeObjs);
