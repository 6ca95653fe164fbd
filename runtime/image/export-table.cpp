// The C addresses met while one image or blast is written.  Index n is the
// n-th distinct registered address exported; items[n] is its registry entry.
// The buckets double whenever numItems reaches tableSize, the index array
// separately.
#include <cstdlib>
#include <cstring>

#include "c-globals.h"
#include "c-symbols-impl.h"
#include "messages.h"

namespace {

// The mask needs a power-of-two size. Address 0x1148 shifts to 0x229, which is bucket 9 of 32 but
// bucket 41 of 64, so growth must rehash.
int Bucket(Word addr, int size) { return int((addr >> 3) & Word(size - 1)); }

void* AllocOrDie(size_t n)
{
    // A request for zero bytes becomes one byte, so a null result can only mean failure.
    void* p = calloc(n > 0 ? n : 1, 1);
    if (p == nullptr)
        Die("unable to allocate export table");
    return p;
}

// Relinks the existing items into the new buckets; their indices, and so the external words
// already handed out, stay valid.
void GrowBuckets(ExportTable* tbl)
{
    int newSize = tbl->tableSize == 0 ? 32 : 2 * tbl->tableSize;
    ExportItem** buckets = static_cast<ExportItem**>(AllocOrDie(newSize * sizeof(ExportItem*)));
    for (int i = 0; i < tbl->tableSize; i++) {
        ExportItem* item = tbl->buckets[i];
        while (item != nullptr) {
            ExportItem* next = item->next;
            int b = Bucket(item->entry->addr, newSize);
            item->next = buckets[b];
            buckets[b] = item;
            item = next;
        }
    }
    free(tbl->buckets);
    tbl->buckets = buckets;
    tbl->tableSize = newSize;
}

void GrowItems(ExportTable* tbl)
{
    int newSize = tbl->itemsSize == 0 ? 64 : 2 * tbl->itemsSize;
    CSymbolEntry** items = static_cast<CSymbolEntry**>(AllocOrDie(newSize * sizeof(CSymbolEntry*)));
    // On the first growth items is still null, which memcpy must not be given even for zero bytes.
    if (tbl->numItems > 0)
        memcpy(items, tbl->items, tbl->numItems * sizeof(CSymbolEntry*));
    free(tbl->items);
    tbl->items = items;
    tbl->itemsSize = newSize;
}

}  // namespace

ExportTable* NewExportTbl()
{
    // Zeroed memory is a valid empty table: both arrays are null with size 0 and get allocated by
    // the first export that needs them.
    return static_cast<ExportTable*>(AllocOrDie(sizeof(ExportTable)));
}

static ExportItem* FindItem(const ExportTable* tbl, Word addr)
{
    if (tbl->tableSize == 0)
        return nullptr;
    for (ExportItem* item = tbl->buckets[Bucket(addr, tbl->tableSize)]; item != nullptr; item = item->next)
        if (item->entry->addr == addr)
            return item;
    return nullptr;
}

// Looks up without adding: an address that was not exported before gives unit.
Word ExportedCSymbol(const ExportTable* tbl, Word addr)
{
    ExportItem* item = FindItem(tbl, addr);
    return item != nullptr ? MakeExternal(item->index) : MLUnit;
}

Word ExportCSymbol(ExportTable* tbl, Word addr)
{
    // Growth comes before the bucket is computed below, since a new size would make that bucket
    // stale.
    if (tbl->numItems >= tbl->tableSize)
        GrowBuckets(tbl);
    if (ExportItem* item = FindItem(tbl, addr))
        return MakeExternal(item->index);
    int b = Bucket(addr, tbl->tableSize);

    CSymbolEntry* entry = FindCSymbolByAddr(addr);
    // An unregistered address uses up no index and is not remembered, so exporting it again
    // reports it again.
    if (entry == nullptr) {
        Error("external address %#lx not registered\n", (unsigned long)addr);
        return MLUnit;
    }
    int index = tbl->numItems;
    if (index >= tbl->itemsSize)
        GrowItems(tbl);
    tbl->items[index] = entry;
    tbl->numItems++;
    ExportItem* item = static_cast<ExportItem*>(AllocOrDie(sizeof(ExportItem)));
    *item = {entry, index, tbl->buckets[b]};
    tbl->buckets[b] = item;
    return MakeExternal(index);
}

Word AddrOfCSymbol(ExportTable* tbl, Word external)
{
    Word index = ExternalIndex(external);
    if (index >= Word(tbl->numItems))
        Die("bad external object index %ld", long(index));
    return tbl->items[index]->addr;
}

// The names are in index order, so names[n] belongs to external n. The array is a separate
// allocation that FreeExportTbl leaves alone; the strings are the registry's own.
void ExportedSymbols(ExportTable* tbl, int* count, const char*** names)
{
    *count = tbl->numItems;
    *names = static_cast<const char**>(AllocOrDie(tbl->numItems * sizeof(const char*)));
    for (int i = 0; i < tbl->numItems; i++)
        (*names)[i] = tbl->items[i]->name;
}

// Counts each name with its NUL and rounds the sum up to a multiple of 8: "abc" and "malloc" take
// 4 + 7 = 11, so 16.
size_t ExportTableSz(ExportTable* tbl)
{
    size_t n = 0;
    for (int i = 0; i < tbl->numItems; i++)
        n += strlen(tbl->items[i]->name) + 1;
    return (n + 7) & ~size_t(7);
}

// Frees the items but not the entries they point to, which the C-symbol table still uses.
void FreeExportTbl(ExportTable* tbl)
{
    for (int i = 0; i < tbl->tableSize; i++) {
        ExportItem* item = tbl->buckets[i];
        while (item != nullptr) {
            ExportItem* next = item->next;
            free(item);
            item = next;
        }
    }
    free(tbl->buckets);
    free(tbl->items);
    free(tbl);
}
