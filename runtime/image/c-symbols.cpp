// The process-wide C-symbol table: two chained hash tables over the same
// entries, one by name and one by address, with TableSize buckets each.
// Invariant: NumSymbols <= TableSize (the load factor stays at most one,
// because the table doubles before an insertion would break it).
#include <cstdlib>
#include <cstring>

#include "c-globals.h"
#include "c-symbols-impl.h"
#include "messages.h"

namespace {

int TableSize = 0;                       // 0 before the first registration
int NumSymbols = 0;
CSymbolEntry** SymbolTable = nullptr;    // chains by name
CSymbolEntry** AddrTable = nullptr;      // chains by address

int NameHash(const char* name)
{
    int h = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(name); *p; p++)
        h = (h * 128 + *p) % 8388593;
    return h;
}

int NameBucket(int hash) { return hash & (TableSize - 1); }
int AddrBucket(Word addr) { return int((addr >> 3) & Word(TableSize - 1)); }

void GrowTable()
{
    int newSize = TableSize == 0 ? 64 : 2 * TableSize;
    CSymbolEntry** oldNames = SymbolTable;
    CSymbolEntry** oldAddrs = AddrTable;
    int oldSize = TableSize;
    SymbolTable = static_cast<CSymbolEntry**>(calloc(newSize, sizeof(CSymbolEntry*)));
    AddrTable = static_cast<CSymbolEntry**>(calloc(newSize, sizeof(CSymbolEntry*)));
    if (SymbolTable == nullptr || AddrTable == nullptr)
        Die("unable to allocate C symbol table");
    TableSize = newSize;
    // Every entry is on exactly one name chain, so walking those moves each
    // entry once; the old address chains are dropped unread.
    for (int i = 0; i < oldSize; i++) {
        CSymbolEntry* e = oldNames[i];
        while (e != nullptr) {
            CSymbolEntry* next = e->nextByName;
            e->nextByName = SymbolTable[NameBucket(e->hash)];
            SymbolTable[NameBucket(e->hash)] = e;
            e->nextByAddr = AddrTable[AddrBucket(e->addr)];
            AddrTable[AddrBucket(e->addr)] = e;
            e = next;
        }
    }
    free(oldNames);
    free(oldAddrs);
}

CSymbolEntry* FindByName(const char* name, int hash)
{
    if (TableSize == 0)
        return nullptr;
    for (CSymbolEntry* e = SymbolTable[NameBucket(hash)]; e != nullptr; e = e->nextByName)
        if (e->hash == hash && strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

}  // namespace

CSymbolEntry* FindCSymbolByAddr(Word addr)
{
    if (TableSize == 0)
        return nullptr;
    for (CSymbolEntry* e = AddrTable[AddrBucket(addr)]; e != nullptr; e = e->nextByAddr)
        if (e->addr == addr)
            return e;
    return nullptr;
}

namespace {

void Record(const char* name, Word addr, bool isCode)
{
    if (NumSymbols == TableSize)
        GrowTable();
    int hash = NameHash(name);
    if (CSymbolEntry* old = FindByName(name, hash)) {
        if (old->addr != addr)
            Die("global C symbol \"%s\" defined twice", name);
        old->isCode = old->isCode || isCode;
        return;
    }
    if (CSymbolEntry* old = FindCSymbolByAddr(addr))
        Die("address %#lx defined twice: \"%s\" and \"%s\"", (unsigned long)addr, old->name, name);
    CSymbolEntry* e = static_cast<CSymbolEntry*>(malloc(sizeof(CSymbolEntry)));
    if (e == nullptr)
        Die("unable to allocate C symbol table");
    *e = {addr, name, hash, SymbolTable[NameBucket(hash)], AddrTable[AddrBucket(addr)], isCode};
    SymbolTable[NameBucket(hash)] = e;
    AddrTable[AddrBucket(addr)] = e;
    NumSymbols++;
}

}  // namespace

void RecordCSymbol(const char* name, Word addr) { Record(name, addr, false); }

void RecordCodeCSymbol(const char* name, Word addr) { Record(name, addr, true); }

Word ImportCSymbol(const char* name)
{
    CSymbolEntry* e = FindByName(name, NameHash(name));
    return e != nullptr ? e->addr : 1;
}

const char* AddrToCSymbol(Word addr)
{
    CSymbolEntry* e = FindCSymbolByAddr(addr);
    return e != nullptr ? e->name : nullptr;
}

bool IsCodeCSymbol(Word addr)
{
    CSymbolEntry* e = FindCSymbolByAddr(addr);
    return e != nullptr && e->isCode;
}

uint32_t NumCSymbols() { return uint32_t(NumSymbols); }
