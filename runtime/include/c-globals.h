// The C-symbol table: a fixed name for every static C object that ML values
// may point to (the runtime's static closures and records, every C-function
// entry), so that heap images and blasts refer to such objects by name.
//
// The table is filled at start-up, before any image is read or written or
// any value blasted, and never shrinks.  A name is kept by pointer, not
// copied: it must live as long as the process.
//
// Most registered addresses are data: static closures and records, the
// string0 and vector0 cells, the rows of the C-function tables.  The few
// that are code the run loop may resume at (glue entries such as return)
// are registered as code, so that an image's saved pc or a closure's code
// word can be told from a pointer to data.
#pragma once

#include <cstddef>

#include "ml-base.h"

struct CSymbolEntry {
    Word addr;
    const char* name;
    int hash;
    CSymbolEntry* nextByName;
    CSymbolEntry* nextByAddr;
    bool isCode;            // registered by RecordCodeCSymbol
};

// Registers the pair; the same pair twice is harmless.  One name with two
// addresses, or one address with two names, is fatal.
void RecordCSymbol(const char* name, Word addr);
// RecordCSymbol for an address of code that the run loop may resume at.
// An address registered once as code stays code.
void RecordCodeCSymbol(const char* name, Word addr);
// The address registered under name; 1 when there is none.
Word ImportCSymbol(const char* name);
// The name registered for addr; null when there is none.
const char* AddrToCSymbol(Word addr);
// Whether addr is registered as code (RecordCodeCSymbol).
bool IsCodeCSymbol(Word addr);
// The number of names registered.  A writer numbers each registered address
// once, so no image or blast names more externs than this.
uint32_t NumCSymbols();

// The C addresses met while one image or blast is written, numbered in the
// order they were first met; the stream holds their external words
// (MakeExternal, ml-base.h) in their place and lists the names in index
// order.
struct ExportItem {
    CSymbolEntry* entry;
    int index;
    ExportItem* next;
};

struct ExportTable {
    ExportItem** buckets;
    int tableSize;
    int numItems;
    CSymbolEntry** items;   // index -> registry entry
    int itemsSize;
};

ExportTable* NewExportTbl();
// The external word of addr; unit (1), after an Error, when addr is not
// registered (no index is used up then).
Word ExportCSymbol(ExportTable* tbl, Word addr);
// The external word of an address that the table holds already; unit when
// it holds none (nothing is reported or entered).
Word ExportedCSymbol(const ExportTable* tbl, Word addr);
// The C address that an external word stands for; a bad index is fatal.
Word AddrOfCSymbol(ExportTable* tbl, Word external);
// *names: a new array (the caller frees it, not the names) of the exported
// names in index order.
void ExportedSymbols(ExportTable* tbl, int* count, const char*** names);
// Bytes of the exported names with their NULs, rounded up to whole words.
size_t ExportTableSz(ExportTable* tbl);
// Frees the table; the registry entries stay.
void FreeExportTbl(ExportTable* tbl);
