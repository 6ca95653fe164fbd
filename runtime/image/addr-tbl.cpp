// Chained hash table from addresses to objects.  The bucket of an address is
// (addr >> ignoreBits) & mask; new items go to the front of their chain.
#include "addr-tbl.h"

#include <cstdlib>

#include "messages.h"

namespace {

AddrTblItem** Chain(AddrTbl* tbl, Word addr)
{
    return &tbl->buckets[(addr >> tbl->ignoreBits) & tbl->mask];
}

}  // namespace

// The bucket count is rounded up to a power of two, at least 16, so that size - 1 works as a mask:
// a size of 100 gives 128 buckets and mask 127. It never grows afterwards; more items only
// lengthen the chains.
AddrTbl* MakeAddrTbl(int ignoreBits, int size)
{
    int n = 16;
    while (n < size)
        n *= 2;
    AddrTbl* tbl = static_cast<AddrTbl*>(malloc(sizeof(AddrTbl)));
    AddrTblItem** buckets = static_cast<AddrTblItem**>(calloc(n, sizeof(AddrTblItem*)));
    if (tbl == nullptr || buckets == nullptr)
        Die("unable to allocate address table");
    *tbl = {ignoreBits, n, 0, Word(n - 1), buckets};
    return tbl;
}

// Inserting the same pair again changes nothing, while a second object for a known address is
// fatal.
void AddrTblInsert(AddrTbl* tbl, Word addr, void* obj)
{
    AddrTblItem** chain = Chain(tbl, addr);
    for (AddrTblItem* item = *chain; item != nullptr; item = item->next) {
        if (item->addr != addr)
            continue;
        if (item->obj == obj)
            return;
        Die("AddrTblInsert: %#lx mapped to multiple objects", (unsigned long)addr);
    }
    AddrTblItem* item = static_cast<AddrTblItem*>(malloc(sizeof(AddrTblItem)));
    if (item == nullptr)
        Die("unable to allocate address table");
    *item = {addr, obj, *chain};
    *chain = item;
    tbl->numItems++;
}

// Null means the address is absent, or that it was inserted with a null object.
void* AddrTblLookup(AddrTbl* tbl, Word addr)
{
    for (AddrTblItem* item = *Chain(tbl, addr); item != nullptr; item = item->next)
        if (item->addr == addr)
            return item->obj;
    return nullptr;
}

// Visits items in bucket order, not insertion order. The link is read after f returns, so f must
// not free the table.
void AddrTblApply(AddrTbl* tbl, void* clientData, void (*f)(Word addr, void* clientData, void* obj))
{
    for (int i = 0; i < tbl->size; i++)
        for (AddrTblItem* item = tbl->buckets[i]; item != nullptr; item = item->next)
            f(item->addr, clientData, item->obj);
}

// With freeObjs, each object must come from malloc and be stored under one address only, or it
// would be freed twice.
void FreeAddrTbl(AddrTbl* tbl, bool freeObjs)
{
    for (int i = 0; i < tbl->size; i++) {
        AddrTblItem* item = tbl->buckets[i];
        while (item != nullptr) {
            AddrTblItem* next = item->next;
            if (freeObjs)
                free(item->obj);
            free(item);
            item = next;
        }
    }
    free(tbl->buckets);
    free(tbl);
}
